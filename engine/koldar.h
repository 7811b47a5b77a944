// The job engine: one CKoldar carries out one job (_KOLDAR_INFO) of a run.
// The run driver creates it after both connections are open, calls Prepare
// at once, later Execute for a job the user kept ticked, and destroys it at
// the end of the run. Everything it reports goes through the run context:
// the protocol and message files, the run's settings and the run interface.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "db/batch_sql.h"
#include "db/odbc_handles.h"
#include "engine/batch.h"
#include "engine/batch_policy.h"
#include "engine/keyed_read.h"
#include "engine/row_info.h"
#include "engine/snapshot.h"
#include "profile/model.h"
#include "runio/dry_run.h"

namespace koldar {

struct _CONNECT_INFO;
struct RunContext;
class IRunUi;
struct MarkerLists;   // db/markers.h
class CKeyHashes;     // batch.cpp
enum class RowEvent;  // runio/protocol.h

class CKoldar {
public:
    // Stores the arguments; nothing is read from them until Prepare. All of
    // them are lent and must outlive the object.
    CKoldar(int32_t nProfileKind, _CONNECT_INFO* pSourceInfo, _CONNECT_INFO* pDestInfo, _KOLDAR_INFO* pJob,
            std::vector<_FLD_INFO>* pParameters, RunContext* pContext);
    ~CKoldar();
    CKoldar(const CKoldar&) = delete;
    CKoldar& operator=(const CKoldar&) = delete;

    // Describes the source, reads or creates the destination table, merges
    // the field map, checks commands and the message line. On failure the
    // message is in strError (empty when a connection or the job is missing).
    bool Prepare(std::string& strError);
    bool IsReady() const { return bReady != 0; }
    // Before Prepare: a CREATE job is prepared with the columns its table
    // would have and makes no table (the window's run, until its start
    // dialog is confirmed; the job is then prepared again).
    void CreateTableLater() { bCreateTableLater = true; }

    // Carries the rows. True: the job ran to its end or the user stopped it;
    // false: a failure ended it, message in strError. Row errors and warnings
    // are counted into the run's counters.
    bool Execute(std::string& strError, int32_t& nWarnings, int32_t& nErrors);

    // What preparation found: for the tests and the run's summary.
    bool HasSubtable() const { return bHasSubtable != 0; }
    bool HasSubRowEvents() const { return bSubRowEvents != 0; }
    // The rows the last execution inserted, updated and deleted; in a dry
    // run the rows it would have.
    const DryRunCounts& Counts() const { return rowCounts; }
    // The values the conversion table changed on their way into the rows
    // the last execution wrote, by rule and column: "округлено до масштаба
    // столбца: price 120; усечено до целого: qty 3"; empty when none was.
    std::string ValueChangesText() const;
    // Rows the last execution carried in batches (0: it ran row by row).
    size_t BatchedRows() const { return nBatchedRows; }
    // Rows the snapshot of the destination found unchanged without a lookup.
    size_t SnapshotHits() const { return snapshot.Hits() + snapshot.nKept; }
    // Batches the last execution closed by the byte budget before they had
    // their rows, rows it ran alone because they alone reach the budget, and
    // the bytes of its largest batch.
    // True when the last execution judged rows by a view of the destination
    // read at its start (the snapshot of REPLACE and FULL in batches).
    bool SnapshotUsed() const { return bSnapshotUsed; }
    // Batches the last execution loaded by the server's own bulk path.
    size_t BulkBatches() const { return writeAhead.BulkWritten(); }
    // How the protocol names that path ("COPY"); empty without one.
    const char* BulkPathName() const;
    // Why the last execution's rows went over ODBC after the bulk path
    // failed a batch that then went in whole: the server's message; empty
    // when it did not.
    const std::string& BulkRefusal() const { return strBulkRefusal; }
    size_t BatchesClosedBySize() const { return nBatchesBySize; }
    size_t RowsAloneBySize() const { return nRowsAloneBySize; }
    size_t LargestBatchBytes() const { return nLargestBatchBytes; }
    // Rows the largest fetch of the source's own cursor asked for (0: the
    // source was not read through one).
    size_t LargestSourceFetch() const { return nLargestSourceFetch; }
    size_t KeyedSourceSteps() const { return keyedSource.Steps(); }
    size_t KeyedScanSteps() const { return keyedScan.Steps(); }
    // Batches of inserts the last execution committed on the writing
    // thread while it read the next batch.
    size_t BatchesWrittenAhead() const { return writeAhead.Written(); }

private:
    friend MarkerLists JobMarkerLists(const CKoldar& job);

    // Empties every working array (values reset, saved rows and prepared
    // commands freed); the two field maps stay.
    void ReleaseWorkArrays();

    // ---- operations of the engine; each group names the file that holds
    // it (the constructor, the destructor, Prepare and ReleaseWorkArrays:
    // prepare.cpp; Execute: execute.cpp) ----

    // Statement steps (statements.cpp); each returns an ODBC result (-1, 0, 1, 100).
    // The rows of a select (its text made a count), and the number a count
    // statement gives.
    int CountRows(_CONNECT_INFO* pConn, std::vector<_FLD_INFO>& params, const std::string& strSelect,
                  std::string& strError);
    int RunCount(_CONNECT_INFO* pConn, std::vector<_FLD_INFO>& params, const std::string& strCount,
                 std::string& strError);
    int OpenSelect(_CONNECT_INFO* pConn, CStmtHandle& h, std::vector<_FLD_INFO>& columns,
                   std::vector<_FLD_INFO>& params, const std::string& strSelect, bool bFetchFirst,
                   std::string& strError);
    int FetchRow(CStmtHandle& h, std::vector<_FLD_INFO>& columns, std::string& strError);
    int ExecuteModify(_CONNECT_INFO* pConn, CStmtHandle& h, int nOperation, std::vector<_FLD_INFO>& params,
                      const std::string& strStatement, bool bEvaluate, std::string& strError);
    // Runs a statement whose parameters are bound: prepared once and executed
    // row after row, or sent whole each time with manual commit (a driver
    // may drop prepared statements at a commit). The driver's text on failure.
    SQLRETURN ExecuteHandle(CStmtHandle& h, const std::string& strStatement, std::vector<_FLD_INFO>& params,
                            std::string& strError);
    // Ui: reporting.cpp; CompareRow, NewValueOf: rows.cpp; the rest: statements.cpp.
    IRunUi* Ui() const;
    std::string RenderStatement(const std::string& strStatement, const std::vector<_FLD_INFO>& params) const;
    std::string FailedStatementText(int nCode) const;
    std::string EvaluateMessageLine();
    bool CompareRow(std::vector<_FLD_INFO>& columns, int nMode, int& nClass, std::string& strError);
    bool NewValueOf(_FLD_INFO& col, CDataValue& v, std::string& strError);
    bool CopyOldValues(std::vector<_FLD_INFO>& params, std::string& strError);
    void SaveRow(std::vector<_ROW_INFO>& rows, const std::vector<_FLD_INFO>& first,
                 const std::vector<_FLD_INFO>& second, int nRow, int nAction, int nMode, int nAux);
    void ClearRowList(std::vector<_ROW_INFO>& rows);

    // Commands (commands.cpp; PrepareCommandTable: job_sql.cpp).
    int RunCommand(_CONNECT_INFO* pConn, std::vector<_CMD_INFO>& commands, int nEvent, const std::string& strColumn,
                   std::string& strError);
    int RunOnChangeCommands(_CONNECT_INFO* pConn, std::vector<_FLD_INFO>& columns, std::vector<_CMD_INFO>& commands,
                            int nEvent, std::string& strError);
    bool PrepareCommandTable(std::vector<_CMD_INFO>& commands, bool bSubtable, bool bFull, std::string& strError);

    // References and values (values_eval.cpp).
    bool ResolveReferences(std::vector<_FLD_INFO>& fields, bool bSubtable, std::string& strError);
    bool EvaluateValues(std::span<_FLD_INFO> fields, int nOperation, std::string& strError);
    // The column a source, subsource, destination or subdestination
    // reference names; null for another kind or an index out of range.
    const _FLD_INFO* ReferencedColumn(const _FLD_INFO& field) const;
    int NextCounterValue(_CONNECT_INFO* pConn, _FLD_INFO& field, std::string& strError);
    // The function's value as the data source gives it (NULL for NULL or no
    // row) in `result`, and as text in strResult.
    int RunValueFunction(_CONNECT_INFO* pConn, int nFunction, const std::string& strArguments, std::string& strResult,
                         std::string& strError, CDataValue* pResult = nullptr);

    // Failure reporting (reporting.cpp). ReportRowError returns true when the
    // job must end (Cancel, or a stop requested at a trace prompt).
    void ReportWarning(const std::string& strText);
    std::string PrefixMessageLine(const std::string& strText) const;
    void AskShowMessages(const std::string& strText);
    int AskContinue(const std::string& strText);  // IRunUi::Answer as int
    bool ReportRowError(int nCode, std::string& strError);
    void ReportReverseFailure(int nCode, std::string& strError);
    bool TraceStatement(int nSwitch, const std::string& strHeader, const std::string& strText);
    // The same for a statement with bound values: the text with the values in
    // place is composed only when the trace switch of its kind is on.
    bool TraceStatement(int nSwitch, const std::string& strHeader, const std::string& strStatement,
                        const std::vector<_FLD_INFO>& params);
    bool TraceSwitchOn(int nSwitch) const;
    void WriteProtocol(const std::string& strText);
    void WriteMessageLine(RowEvent nEvent);
    // The value of f as its column will hold it, after the conversion that
    // filled it: what changed is noted for the current row; with
    // StrictValues a change fails the row (false, strError).
    // The source's value converted into v, a value of `column`; false with
    // why the conversion table refuses it.
    bool ConvertValue(const _FLD_INFO& column, CDataValue& v, const CDataValue& source, std::string& strWhy);
    // pSource: the value converted (for the message), or null.
    bool FitValue(_FLD_INFO& f, const CDataValue* pSource, int nOperation, std::string& strError);
    // The shape of a destination column a value is fitted to.
    ColumnShape DestShape(const _FLD_INFO& col) const;
    // Whether a destination column's trailing blanks are its padding.
    bool IsPadded(const _FLD_INFO& col) const;
    std::vector<ValueChange> arrRowChanges;                          // the current row's, counted when it is written
    std::map<std::pair<int, std::string>, int64_t> mapValueChanges;  // (rule, column) -> values
    bool bStrictValues = false;
    bool bValuesFailed = false;  // the last statement failed at its values, before it ran

    // Progress display (reporting.cpp).
    void SetStage(const std::string& strText);
    bool PumpAndCheckStop();

    // ConvertMarkers of a select text in place into `params`, then the
    // parameters typed by the driver with `strOwner` (execute.cpp); the
    // owner of the destination table (prepare.cpp).
    bool PrepareSelect(_CONNECT_INFO* pConn, std::string& strSelect, std::vector<_FLD_INFO>& params,
                       const std::string& strOwner, std::string& strError);
    std::string DestOwner() const;
    std::string CharsetWarning() const;
    // A column name and the job's table as the destination's statements
    // write them (quoted where the destination reads them as its words).
    std::string DestName(const std::string& strColumn) const;
    std::string DestTableName() const;

    // The subtable of a COMPLEX job (subtable_prepare.cpp, subrows.cpp).
    bool PrepareSubtable(std::string& strError);
    // Detail rows of the current master row: mode 1 inserted, 2 updated or
    // unchanged, 3 about to be deleted. True: done or stopped by the user.
    bool ProcessSubRows(int nMode, bool bWithEvents, std::string& strError);
    // Kind 1 posts (subtable OnInsert per source detail row), kind 3
    // postpones (OnDelete per subtable row); no subtable row is written.
    bool PostSubRows(int nKind, std::string& strError);
    // Takes back the saved detail rows, last first; with statements the
    // subtable rows are changed back and the list is emptied.
    bool UndoSubRows(bool bWithStatements);
    bool UndoSubRow(_ROW_INFO& row, bool bWithStatements, std::string& strUndo);
    bool UndoSubStatement(int nOperation, bool bWithStatements, std::string& strUndo);
    void RestoreSubRow(const _ROW_INFO& row);
    void SetSubText(const std::string& strText);
    bool SubStopCheck();

    // Execution phases (BuildStatements, CheckParameterValues, RunStartCommand:
    // execute.cpp; the rest: rows.cpp). Each returns false when the
    // job must end now, as a failure when strError has its message.
    bool BuildStatements(std::string& strError);
    // Every profile parameter that a column or a command refers to converts
    // into the receiver's type; false with the message of the first that
    // does not.
    bool CheckParameterValues(std::string& strError);
    bool RunStartCommand();
    bool DeletionPhase(std::string& strError);
    bool MainPhase(std::string& strError, bool& bExhausted);
    enum class RowStep { Next, Done, End };
    // strError gets the message of a row that ends the job as a failure.
    RowStep ProcessSourceRow(int i, int n, std::string& strError);
    // A fetched source row from the lookup on (its message line evaluated).
    RowStep ProcessFetchedRow();
    // A fetched destination row of the deletion scan: looked up in the
    // source and kept when it is to be deleted.
    RowStep ChooseFetchedRow(int i);
    void PutBackDeletedRow(const DeletedRow& row);
    // After a failed fetch of h: true when the select cannot go on (its
    // cursor or connection is lost, or too many fetches failed in a row).
    bool FetchCannotGoOn(CStmtHandle& h);
    RowStep RowError(int nCode, std::string& strError);
    // Rows written and looked up together (batch.cpp).
    bool CanBatch() const;
    bool BatchChooseRowsToDelete(int n, std::string& strError);
    bool ChooseRowsInBatches(int n, std::string& strError, bool& bSnapshot);
    // Runs a statement whose failure changes nothing that matters (none
    // for an empty text).
    static void RunQuietly(_CONNECT_INFO* pConn, const std::string& strSql);
    bool FlushChooseBatch();
    bool BatchDeleteChosenRows(int n);
    RowStep WriteDeleteBatch(size_t nFirst, size_t nEnd);
    // The main phase in batches: rows gathered (ReadBatchRow, AddBatchRow;
    // RunRowAlone for a row that cannot go in one), then written.
    RowStep BatchMainPhase(int& i, int n, std::string& strError);
    RowStep GatherBatches(int& i, int n, std::string& strError);
    bool ReadBatchRow(int i, int rc, const std::string& strRowError, BatchRow& cur, std::string& strKey);
    RowStep RunRowAlone(BatchRow& cur);
    RowStep AddBatchRow(BatchRow& cur, const std::string& strKey, CKeyHashes& keys);
    RowStep FlushBatch();
    RowStep FlushRange(size_t nFirst, size_t nEnd);
    RowStep RetryRange(size_t nFirst, size_t nEnd);
    RowStep ReportWrittenRows(size_t nFirst, size_t nEnd);
    RowStep ReplayBatch(size_t nFirst, size_t nEnd);
    // A batch of inserts alone is written beside the reading of the next.
    bool WritesAhead() const;
    // The destination's connection and the insert block belong to the batch
    // in flight until it is taken back: nothing else of the run touches them
    // (asserted where the run writes to the destination).
    bool DestinationIsFree() const { return !writeAhead.InFlight(); }
    RowStep FlushBatchAhead();
    RowStep SettleBatchAhead();
    void AbandonBatchAhead() noexcept;
    template <typename Report>
    RowStep TakeBackBatchAhead(Report report);
    bool EvaluateInserts(size_t nRows);
    size_t InsertRowsPerStatement() const;
    InsertShape MakeInsertShape() const;
    // The lookups of a batch (StartBatchLookups at the start of a phase).
    void StartBatchLookups(bool bSource);
    bool LookUpBatch(size_t nFirst, size_t nEnd, bool bCount);
    std::vector<size_t> BatchLookupRows(size_t nFirst, size_t nEnd);
    size_t BatchLookupSize(const std::vector<size_t>& rows, size_t start, size_t nKeys) const;
    void MakeBatchLookupColumns(const std::vector<_FLD_INFO>& columns);
    void SetBatchLookupKeys(const std::vector<size_t>& rows, size_t start, size_t m,
                            const std::vector<_FLD_INFO>& params);
    bool RunBatchLookup(const std::string& strSql, const std::vector<size_t>& rows, size_t start, size_t m,
                        bool bCount);
    // One batch written in one transaction.
    bool WriteBatch(size_t nFirst, size_t nEnd);
    bool WriteBatchRows(size_t nFirst, size_t nEnd);
    bool FindBatchRows(size_t nFirst, size_t nEnd);
    struct PendingInserts;
    bool WriteBatchRow(BatchRow& row, PendingInserts& pending, std::string& strError);
    bool SendPendingInserts(PendingInserts& pending, std::string& strError);
    bool InsertedKeysAreTheirOwn(size_t nFirst, size_t nEnd);
    void ClearBatchOutcomes(size_t nFirst, size_t nEnd);
    bool SendDeleteBatch(size_t nFirst, size_t nEnd);
    // A batch is one transaction: where the driver commits every statement
    // for the job, that is turned off for the batch's time.
    bool BeginBatchTransaction();
    void EndBatchTransaction();
    void EmitWarnings(std::vector<std::string>& warnings);
    // The destination as the batches of REPLACE and FULL find it (snapshot.cpp).
    void TakeSnapshot();
    bool BeginSnapshot();
    bool AddSnapshotRow();
    void FinishSnapshot();
    bool DestKeysAreWholeNumbers();
    bool SnapshotEligible() const;
    bool SnapshotSaysEqual(const CDataValue& key);
    // True for a fetched row that the snapshot shows unchanged and that
    // leaves nothing to report (bQuiet: its message line runs nothing).
    bool RowKnownUnchanged(int rc, bool bQuiet);
    bool SourceKeysAreWholeNumbers();
    bool ComparisonCannotFail();
    void ReadSourceKeys();
    // The steps of one source row (rows.cpp). Those returning bool give
    // false when the row ended there, `step` saying how the loop goes on.
    bool LookUpDestRow(int& nOperation, int& nClass, RowStep& step);
    bool PostponeRow(RowStep& step);
    bool WriteRow(int nOperation, bool bReplaced, RowStep& step);
    bool RowCommand(int nOperation, int nClass, bool bReplaced, RowStep& step);
    bool RowChangeCommands(int nOperation, RowStep& step);
    // The deletion phase's row, and the deletion of the row in the table's
    // columns (detail rows, OnDelete, delete) that FULL and a replace share.
    bool ChooseRowsToDelete(int n, std::string& strError);
    // The deletion phase's scan of the destination: opened, read row by
    // row, closed (OpenSelect and FetchRow results).
    int OpenScan(const std::string& strSelect, std::vector<_FLD_INFO>& params, std::string& strError);
    int FetchScanRow(std::string& strError);
    void CloseScan();
    // After a failed fetch of the deletion scan: the row error; false when
    // the job ends (strError set when it ends as a failure).
    bool GoOnAfterFailedScanFetch(std::string& strRowError, std::string& strError);
    bool bScanCursor = false;  // the scan reads the server's cursor koldar_scan
    int nScanRowsFetched = 0;  // rows read since the cursor's last fetch
    // The main phase's source, opened and read row by row (OpenSelect and
    // FetchRow results). A PostgreSQL source whose rows may be wide is read
    // through a cursor of the server's, as many rows a fetch as a quarter of
    // the byte budget takes at the width of the widest row so far (the
    // driver's own steps are a thousand rows whatever their width).
    int OpenSource(std::string& strError);
    int FetchSourceRow(std::string& strError);
    int FetchSourceStep(std::string& strError);
    void CloseSource();
    bool SourceRowsMayBeWide() const;
    // A source, or a scan of the destination, whose driver would hold the
    // whole result is read in steps by its table's key where its select
    // allows (db/keyed_steps.h, keyed_read.h).
    int FetchKeyedSourceStep(std::string& strError);
    int FetchKeyedScanStep(std::string& strError);
    int FetchKeyedRow(bool bSource, std::string& strError);
    bool bSourceCursor = false;            // the source reads the server's cursor koldar_source
    CKeyedRead keyedSource;                // the source read in steps by its key
    CKeyedRead keyedScan;                  // the destination's scan read so
    std::vector<_FLD_INFO> arrScanParams;  // the scan's parameters, bound at each step
    size_t nSourceFetch = 0;               // rows the cursor's last fetch asked for
    size_t nSourceRowsFetched = 0;         // rows read since then
    size_t nWidestSourceRow = 0;           // bytes of the widest source row read through the cursor
    size_t nLargestSourceFetch = 0;
    RowStep DeleteChosenRow(const DeletedRow& row);
    RowStep DeleteCurrentRow(std::string& strRowError, bool& bDeleted);
    // True when the destination's connection is gone (the driver says so):
    // every later row would fail alike.
    bool DestinationLost() const;
    RowStep PostRow();
    // The subtable step after a master row's statement and commands (false:
    // the row failed, `step` says how the loop goes on), and the posting of
    // the detail rows of a posted master row (both subrows.cpp).
    bool SubtableRowStep(int nOperation, int nClass, bool bCommandFailed, RowStep& step);
    bool PostSubtableRows(RowStep& step);
    // False when the undo failed (reported as a reverse failure).
    bool ReverseOperation(int nOperation);

    // ---- steps shared by the table and the subtable (rows.cpp) ----
    // The command of an event: false with its message when it fails; a
    // warning is counted and written.
    bool RunEvent(std::vector<_CMD_INFO>& commands, int nEvent, std::string& strError);
    // Deletes the current row of the table or the subtable by its key. A
    // failure gets its statement in the message and, with bReverseCommand
    // and without manual commit, the row's OnDelete is taken back by its
    // ReDelete (*pReversed tells whether that ran).
    bool DeleteRow(bool bSubtable, bool bReverseCommand, std::string& strError, bool* pReversed = nullptr);
    // Takes back the insert (by a delete) or the update (by the old values)
    // of the current row; false with the message when nothing was undone.
    bool ReverseStatement(bool bSubtable, int nOperation, std::string& strSecond);
    // The columns take a saved row's values, position by position.
    static void RestoreColumns(std::vector<_FLD_INFO>& columns, const std::vector<_FLD_INFO>& saved,
                               bool bMarkUnchanged);

    // ---- the detail rows of one master row (subrows.cpp) ----
    enum class SubExit { Next, End, Fail, Stop };  // go on; done; failed (taken back); stopped by the user
    struct SubRowsRun {
        int nMode = 0;            // kMasterInserted, kMasterKept, kMasterDeleted
        bool bWithEvents = true;  // the detail rows' commands run
        bool bResult = true;      // false: a detail OnInsert failed, the rows stay
        std::string strKept;      // that command's message
    };
    SubExit SubFailure(int nCode, std::string& strError);
    void SubWarning(int nCode, const std::string& strError);
    SubExit SubFetchFailure(CStmtHandle& h, int nCode, std::string& strError);
    bool CommitStep(int nCode, std::string& strError);
    SubExit SubTableEvent(int nEvent, const char* szStageUtf8, std::string& strError);
    SubExit ChooseSubRowsToDelete(int nMode, std::string& strError);
    SubExit DeleteChosenSubRows(bool bWithEvents, std::string& strError);
    SubExit CarrySourceSubRows(SubRowsRun& run, std::string& strError);
    SubExit CarrySubRow(SubRowsRun& run, int j, std::string& strError);
    SubExit WriteSubRow(SubRowsRun& run, int nOperation, std::string& strError);
    SubExit SubRowCommand(SubRowsRun& run, int j, int nOperation, bool& bCommandFailed, std::string& strError);
    bool SubRowChangeCommands(SubRowsRun& run, std::string& strError);
    // ---- steps of the whole job (RestoreReplacedRow: rows.cpp;
    // RunEndCommand, ShowProgress, Commit: execute.cpp; RunAborted:
    // reporting.cpp) ----
    void RestoreReplacedRow(bool bReinsert);
    void RunEndCommand();
    void ShowProgress(int i, int n, bool bSecondLine);
    // A source row that could not be read has no message line of its own: its
    // errors are headed by its number instead of the previous row's line.
    void SetUnreadRowStage(int i);
    // With manual commit, commits the destination's transaction. A failed
    // commit (a deferred constraint) rolls the transaction back: false with
    // the driver's text.
    bool Commit(std::string& strError);
    bool Commit() {
        std::string strIgnored;
        return Commit(strIgnored);
    }
    // Whether the run abort flag is set (a stop asked for, or a failure that
    // ends the run).
    bool RunAborted() const;

    // ---- the job and what the run lends it ----
    int32_t nProfileKind = 0;
    _CONNECT_INFO* pSourceInfo = nullptr;
    _CONNECT_INFO* pDestInfo = nullptr;
    _KOLDAR_INFO* pJob = nullptr;
    std::vector<_FLD_INFO>* pParameters = nullptr;
    RunContext* pContext = nullptr;

    // ---- found by preparation: what the job does ----
    int32_t bReady = 0;
    std::string strCharsetWarning;  // Prepare's word on TextCharset with ConvertText, reported by Execute
    int32_t bHasSubtable = 0;
    int32_t bHasMessageLine = 0;
    int32_t bManualCommit = 0;
    int32_t bFindDestRow = 0;
    int32_t bFindSubRow = 0;
    int32_t bRowEvents = 0;
    int32_t bSubRowEvents = 0;
    int32_t bHasOnChange = 0;
    int32_t bSubHasOnChange = 0;

    // ---- prepared field lists, statement texts and commands ----
    std::vector<_FLD_INFO> arrFieldMap;
    std::vector<_FLD_INFO> arrSubFieldMap;
    std::vector<_FLD_INFO> arrMessageParams;
    std::vector<_FLD_INFO> arrSourceParams;
    std::vector<_FLD_INFO> arrSourceColumns;
    std::vector<_FLD_INFO> arrSubSourceKeyParams;
    std::vector<_FLD_INFO> arrSubSourceParams;
    std::vector<_FLD_INFO> arrSubSourceColumns;
    std::vector<_FLD_INFO> arrDestParams;
    std::vector<_FLD_INFO> arrDestColumns;
    std::vector<_FLD_INFO> arrSubDestKeyParams;
    std::vector<_FLD_INFO> arrSubDestScanParams;
    std::vector<_FLD_INFO> arrSubDestColumns;
    std::vector<_FLD_INFO> arrInsertParams, arrUpdateParams, arrDeleteParams;
    std::vector<_FLD_INFO> arrSubInsertParams, arrSubUpdateParams, arrSubDeleteParams;
    std::vector<_CMD_INFO> arrCommands;
    std::vector<_CMD_INFO> arrSubCommands;
    std::string strSourceTable;
    // The destination table and subtable as the catalog spells them (the
    // profile's name may differ in case), set by the preparation.
    std::string strDestTable, strSubDestTable;
    std::string strSourceKeySelect;
    std::string strDestScanSelect;
    std::string strDestKeySelect;
    std::string strInsert, strUpdate, strDelete;
    std::string strSubSourceTable, strSubSourceKeySelect, strSubDestScanSelect, strSubDestKeySelect;
    std::string strSubInsert, strSubUpdate, strSubDelete;

    // ---- statements of an execution ----
    CStmtHandle hSourceSelect, hDestSelect, hInsert, hUpdate, hDelete;
    CStmtHandle hSubSourceSelect, hSubDestSelect, hSubInsert, hSubUpdate, hSubDelete;
    // The statement handle of each command of the two tables, made on first use.
    std::map<const _CMD_INFO*, CStmtHandle> mapCommandHandles;

    // ---- the rows of an execution, and what their undo needs ----
    std::vector<DeletedRow> arrDeleteRows;  // FULL: the rows to delete
    std::vector<size_t> arrDeleteColumns;   // the destination columns a deleted row keeps
    std::vector<_ROW_INFO> arrSubRows;      // the detail rows of the current master row
    // A replaced row until its new row is in: the old values and the
    // entries of its deleted detail rows.
    std::vector<_FLD_INFO> arrReplacedRow;
    std::vector<_ROW_INFO> arrReplacedSubRows;
    std::vector<CDataValue> arrCompareValues;  // CompareRow's new values, reused row after row
    std::string strMessageLine;                // current message line of the row
    std::string strMessageTemplate;
    int nFailedFetches = 0;  // fetches of the scanned select failed in a row
    // A detail row's fetch whose cursor or connection is gone, or a lost
    // destination: the message the job fails with once the row's step is
    // taken back.
    std::string strLostDetailFetch;

    // ---- a dry run (dry_run.cpp) ----
    bool IsDryRun() const;
    bool bCreateTableLater = false;  // CreateTableLater
    // The current row as the dry run's line: "insert" names the key the row
    // would get, "update" and "delete" the destination row's key; an update
    // lists its changed columns.
    // Of an insert the new row's values, of an update the row as it would
    // be, of a delete the columns its deletion keeps: each a field of its own.
    void DryRunRow(RowEvent nEvent);
    // A new row's value of a column as the insert would write it.
    std::optional<std::string> DryRunNewValue(_FLD_INFO& col);
    // Counts a row the job changed (or, in a dry run, would change;
    // reporting.cpp).
    void CountRow(RowEvent nEvent);
    bool bDestMissing = false;  // dry run: the table is not there yet, every row goes in

    // ---- the failed rows (reporting.cpp) ----
    // The current row, failed with strMessage, into the run's file of failed
    // rows (when it has one): its key and values as the current step holds
    // them; none for a row that could not be read.
    void RejectRow(int nCode, const std::string& strMessage);
    bool bDeletingRows = false;  // the deletion phase: the current row is a destination row
    DryRunCounts rowCounts;

    // ---- rows written and looked up together ----
    // How the rows of the execution travel. A batch closes at nBatchRows
    // rows (1: every row on its own) or before what its rows hold (their
    // values and their copies on the way out, BatchHeldBytes) passes
    // nBatchBytes, whichever comes first; a row that holds more than half of
    // nBatchBytes runs alone. No statement of a batch carries more than
    // nStatementBytes of values (half the budget, or less where the
    // destination's message limit is lower).
    BatchPolicy batchPolicy;
    size_t nBatchUsedBytes = 0;     // bytes the rows of arrBatch in use hold
    size_t nBatchesBySize = 0;      // batches closed by their bytes before their rows
    size_t nRowsAloneBySize = 0;    // rows that ran alone for their size
    size_t nLargestBatchBytes = 0;  // bytes of the largest batch gathered
    // Storage of rows wider than their share of the budget is given back
    // after their batch, so that what batches keep between them stays
    // within the budget whatever the rows' widths.
    size_t WideRowShare() const;
    void ReleaseWideRows(std::vector<BatchRow>& rows, size_t nRows) const;
    bool bMultiRowInsert = true;  // the driver takes "values (...),(...)"
    // Batches written ahead go by the destination's bulk session (its
    // statement strBulk) while it takes them; a batch that failed there and
    // then went in whole over ODBC shows the bulk path does not take this
    // job's rows.
    bool bBulk = false;
    std::string strBulk;
    std::string strBulkRefusal;  // why the bulk path gave up on the job's rows
    std::vector<BatchRow> arrBatch;
    size_t nBatchUsed = 0;  // rows of arrBatch in use
    // The insert values of the batch and their handles. While a batch is
    // written ahead, it and that batch's rows are on the writing thread
    // (writeAhead), the next batch gathers into arrSpareRows' storage, and
    // the run touches neither the destination's connection nor them.
    CInsertBlock insertBlock, spareBlock;
    std::vector<BatchRow> arrSpareRows;
    CWriteAhead writeAhead;
    size_t nBatchedRows = 0;                                // rows committed in batches
    std::vector<std::string>* pDeferredWarnings = nullptr;  // ReportWarning's target while a batch runs
    CStmtHandle hBatchLookup, hBatchDelete;
    std::vector<_FLD_INFO> arrBatchLookupParams, arrBatchLookupColumns;
    KeyLookupParts batchJoin;         // the lookup as a join (no keys: as a union)
    bool bBatchLookupSource = false;  // the lookup reads the source (the deletion scan)
    bool bBatchTransaction = false;   // the batch turned the driver's commits off
    bool bKeepPrepared = false;       // prepared statements outlive a commit
    // Per integer key of the destination, taken before the batches: a keyed
    // hash of the values a row's comparison reads (snapshot.h).
    CSnapshot snapshot;
    bool bSnapshotAllowed = true;  // the option Snapshot: the view may be taken
    bool bSnapshotUsed = false;    // the last execution took one
    size_t nSnapshotKey = 0;       // index of the key in arrDestColumns
    std::string strSnapshotBytes;  // reused by the hashing

    // ---- reporting and progress of an execution ----
    int32_t bShowMessages = 1;
    int32_t bAbortRequested = 0;
    bool bJobEnd = false;         // a prompt ended the job (Cancel, trace stop)
    bool bProgressShown = false;  // the progress dialog exists (it lives in the run interface)
    std::string strStage;         // current stage text of the progress dialog
    int nShownPercent = 0;
    int32_t* pWarnings = nullptr;  // the run's counters during Execute
    int32_t* pErrors = nullptr;
    int32_t nDummyWarnings = 0, nDummyErrors = 0;
};

}  // namespace koldar
