// Rows written and looked up together. A job whose rows do not depend on
// each other's effects (CanBatch) gathers up to BatchRows source rows, looks
// their destination rows up with one statement per few hundred keys, sends
// the inserts as multi-row statements and the updates one by one, and
// commits once. A batch that fails anywhere is rolled back and written
// again in halves, down to a few rows that run one by one, so that every
// row error, warning, message line and counter is the one the row-by-row
// run gives.
#include "engine/batch.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <unordered_set>

#include "common/check.h"
#include "config/settings.h"
#include "db/batch_sql.h"
#include "db/bulk_session.h"
#include "db/connect_info.h"
#include "db/diagnostics.h"
#include "db/dialect.h"
#include "db/stop_watch.h"
#include "engine/job_sql.h"
#include "engine/koldar.h"
#include "engine/koldar_internal.h"
#include "errors/errors.h"
#include "runio/protocol.h"
#include "runio/run_context.h"
#include "values/codepage.h"
#include "values/packed_value.h"

namespace koldar {

namespace {

// One statement of a batch binds at most this many parameters and looks up
// at most this many keys. The limits of the databases are far higher
// (SQLite 32766 parameters and 500 terms of a compound select, PostgreSQL
// 65535), but the PostgreSQL driver loses its connection to the server
// past a few thousand ("lost synchronization with server": between 7 000
// and 8 000 in its declare/fetch mode, 10 000 fail without it). Its
// parameter arrays are no way round: 1 000 000 rows sent as arrays of 400
// took 2.5 times as long as multi-row inserts of 400 rows.
constexpr size_t kMaxBatchParams = 4000;
constexpr size_t kMaxLookupBranches = 250;
// FULL's deletion scan takes the main phase's snapshot on the way while it
// has chosen at most this many rows to delete.
constexpr size_t kDeletesWithSnapshot = 50000;
// Rows of a failed batch that run one by one rather than as two halves.
constexpr size_t kRowsAlone = 8;
// Inserts into a database of this process save no round trip in a batch:
// a row holding more than this (values of about 32 KB) is inserted alone,
// which measured faster there from that width on (its storage is used
// again, where a batch's wide rows each bring their own).
constexpr size_t kWideInsertInProcess = 64 * 1024;

// The exact identity of a key value: its type, NULL, and its text. Two
// values with the same identity are the same key to every database.
void AppendKeyIdentity(std::string& out, const CDataValue& v) {
    out += std::to_string(v.type);
    if (v.IsNull()) {
        out += "N;";
        return;
    }
    std::string text = v.ToText();
    out += ':' + std::to_string(text.size()) + ':' + text;
}

size_t FieldBytes(std::span<const _FLD_INFO> fields) {
    size_t n = 0;
    for (const _FLD_INFO& f : fields) n += BatchValueBytes(f.value);
    return n;
}

void SaveValues(std::vector<CDataValue>& saved, const std::vector<_FLD_INFO>& fields) {
    saved.resize(fields.size());
    for (size_t k = 0; k < fields.size(); ++k) saved[k].Copy(fields[k].value);
}

void LoadValues(std::vector<_FLD_INFO>& fields, const std::vector<CDataValue>& saved) {
    for (size_t k = 0; k < fields.size() && k < saved.size(); ++k) fields[k].value.Copy(saved[k]);
}

// Exchanges the fields' values with the saved ones; twice, it leaves both
// as they were (storage included).
void SwapValues(std::vector<_FLD_INFO>& fields, std::vector<CDataValue>& saved) {
    for (size_t k = 0; k < fields.size() && k < saved.size(); ++k) std::swap(fields[k].value, saved[k]);
}

// Prepares the text on the handle unless it is prepared there already;
// false when it could not be (the text is then sent whole).
bool PrepareOnce(CStmtHandle& h, const std::string& strSql) {
    if (h.IsPrepared(strSql)) return true;
    std::string strIgnored;
    if (!PrepareStatement(h.Get(), strSql, strIgnored)) return false;
    h.SetPrepared(strSql);
    return true;
}

bool ReadsTables(const _FLD_INFO& f) {
    return f.nRefKind == REF_COUNTER || f.nRefKind == REF_FUNCTION || f.nRefKind == REF_PROCEDURE;
}

}  // namespace

// The hashes of a batch's key identities, in open addressing: a batch
// meets thousands of keys, and a node per key cost more than the lookups.
class CKeyHashes {
public:
    explicit CKeyHashes(size_t nExpected) {
        size_t nSlots = 64;
        while (nSlots < 2 * nExpected) nSlots <<= 1;
        arrSlots.assign(nSlots, 0);
    }
    void Clear() {
        if (nUsed) std::fill(arrSlots.begin(), arrSlots.end(), 0);
        nUsed = 0;
    }
    // False when the hash is there already.
    bool Insert(size_t nHash) {
        if (nHash == 0) nHash = 1;  // 0 marks a free slot
        if (2 * (nUsed + 1) > arrSlots.size()) Grow();
        const size_t nMask = arrSlots.size() - 1;
        for (size_t i = nHash & nMask;; i = (i + 1) & nMask) {
            if (arrSlots[i] == nHash) return false;
            if (arrSlots[i] == 0) {
                arrSlots[i] = nHash;
                ++nUsed;
                return true;
            }
        }
    }

private:
    void Grow() {
        std::vector<size_t> old(arrSlots.size() * 2, 0);
        old.swap(arrSlots);
        nUsed = 0;
        for (size_t h : old)
            if (h) Insert(h);
    }
    std::vector<size_t> arrSlots;
    size_t nUsed = 0;
};

size_t BatchValueBytes(const CDataValue& v) {
    if (v.IsNull()) return 8;
    if (v.type == SQL_C_CHAR && v.GetText()) return strnlen(v.GetText(), v.length) + 1;
    if (v.type == SQL_C_BINARY) return v.length;
    return 16;
}

size_t BatchRowBytes(const std::vector<CDataValue>& values) {
    size_t n = 0;
    for (const CDataValue& v : values) n += BatchValueBytes(v);
    return n;
}

size_t BatchHeldBytes(const std::vector<CDataValue>& values, const std::vector<CDataValue>* pKeys) {
    return 2 * BatchRowBytes(values) + (pKeys ? BatchRowBytes(*pKeys) : 0);
}

// ---- the insert block and the batch written ahead ----

void CInsertBlock::SetRow(size_t r, const std::vector<_FLD_INFO>& insertParams) {
    const size_t nColumns = insertParams.size();
    // The list grows by doubling: a batch of thousands of rows fills it row
    // by row.
    while (arrParams.size() < (r + 1) * nColumns) arrParams.push_back(insertParams[arrParams.size() % nColumns]);
    _FLD_INFO* pRow = arrParams.data() + r * nColumns;
    for (size_t k = 0; k < nColumns; ++k) pRow[k].value.Copy(insertParams[k].value);
}

std::span<_FLD_INFO> CInsertBlock::Row(size_t r, size_t nRows, const std::vector<_FLD_INFO>& insertParams) {
    const size_t nColumns = insertParams.size();
    arrParams.reserve(std::max(nRows, r + 1) * nColumns);
    while (arrParams.size() < (r + 1) * nColumns) arrParams.push_back(insertParams[arrParams.size() % nColumns]);
    const std::span<_FLD_INFO> row(arrParams.data() + r * nColumns, nColumns);
    for (size_t k = 0; k < nColumns; ++k) {
        const CDataValue& made = insertParams[k].value;
        CDataValue& v = row[k].value;
        if (v.type != made.type || v.isDecimal != made.isDecimal || v.isLong != made.isLong) v = made;
    }
    return row;
}

bool CInsertBlock::SendRows(const InsertShape& shape, size_t nRows, std::string& strError) {
    KOLDAR_ASSERT(arrParams.size() >= nRows * shape.nColumns);
    const std::span<_FLD_INFO> all(arrParams);
    for (size_t r = 0; r < nRows;) {
        // As many rows as the statement takes, by their count and bytes.
        size_t m = 0, nBytes = 0;
        while (r + m < nRows && m < shape.nPerStatement) {
            const size_t nRowBytes = FieldBytes(all.subspan((r + m) * shape.nColumns, shape.nColumns));
            if (m > 0 && nBytes + nRowBytes > shape.nStatementBytes) break;
            nBytes += nRowBytes;
            ++m;
        }
        if (!Send(shape, all.subspan(r * shape.nColumns, m * shape.nColumns), m, strError)) return false;
        r += m;
    }
    return true;
}

bool CInsertBlock::Send(const InsertShape& shape, std::span<_FLD_INFO> params, size_t nRows, std::string& strError) {
    const std::string strSql = MultiRowInsert(shape.strInsert, shape.nColumns, nRows);
    // Statements of the full size and the rest of a batch each keep their
    // own handle: both stay prepared from batch to batch.
    CStmtHandle& h = nRows == shape.nPerStatement ? hFull : hRest;
    if (h) SQLFreeStmt(h.Get(), SQL_RESET_PARAMS);
    else if (!h.Allocate(shape.pDest->hdbc)) return false;
    const bool bPrepared = shape.bKeepPrepared && PrepareOnce(h, strSql);
    const bool bSent = BindParameters(*shape.pDest, h.Get(), params, strError) &&
                       ExecuteBound(h.Get(), params, bPrepared ? nullptr : &strSql, strError) == SQL_SUCCESS;
    if (!bSent) bFailed = true;
    ReleaseWideValues(shape, params);
    return bSent;
}

void CInsertBlock::ReleaseWideValues(const InsertShape& shape, std::span<_FLD_INFO> params) {
    for (_FLD_INFO& p : params)
        if (BatchValueBytes(p.value) > shape.nWideValue) p.value.Reset();
}

void CInsertBlock::FreeHandles() {
    hFull.Free();
    hRest.Free();
}

CWriteAhead::~CWriteAhead() {
    if (fut.valid()) fut.wait();
}

AheadBatch CWriteAhead::Write(const InsertShape& shape, AheadBatch batch) {
    std::string& strError = batch.strError;
    batch.bBulk = shape.pBulk != nullptr;
    if (batch.bBulk) {
        // One transaction of the bulk session, committed there; the ODBC
        // session has nothing of the batch.
        batch.bWritten = shape.pBulk->WriteRows(shape.strBulk, batch.block.arrParams, shape.nColumns, batch.nRows,
                                                strError);
        batch.block.ReleaseWideValues(shape, std::span(batch.block.arrParams).first(batch.nRows * shape.nColumns));
        return batch;
    }
    batch.bWritten = batch.block.SendRows(shape, batch.nRows, strError) && CommitTransaction(*shape.pDest, strError);
    // Rows sent and not committed (or a commit that failed) leave nothing behind.
    if (!batch.bWritten) CommitOrRollback(shape.pDest->hdbc, false);
    return batch;
}

void CWriteAhead::Start(InsertShape shape, AheadBatch batch) {
    KOLDAR_ASSERT(!fut.valid());
    // Held here as well as by the thread's task: a thread that cannot be
    // started leaves them to be written here.
    auto pShape = std::make_shared<const InsertShape>(std::move(shape));
    auto pBatch = std::make_shared<AheadBatch>(std::move(batch));
    try {
        fut = std::async(std::launch::async, [pShape, pBatch] { return Write(*pShape, std::move(*pBatch)); });
    } catch (const std::system_error&) {
        // No thread to be had: the batch is written here and now.
        std::promise<AheadBatch> written;
        written.set_value(Write(*pShape, std::move(*pBatch)));
        fut = written.get_future();
    }
}

AheadBatch CWriteAhead::Wait() {
    AheadBatch batch = fut.get();
    if (batch.bWritten) ++nWritten;
    if (batch.bWritten && batch.bBulk) ++nBulkWritten;
    return batch;
}

// ---- what may run in batches ----

// Rows are independent of each other when the job runs no command per row
// (OnInsert, OnUpdate, OnDelete, OnChange), has no detail rows, reads no
// table while it evaluates a row (no counter, value function or procedure
// in the field map or the message line), reads no destination column in
// the field map, has no column that makes a row posted, postponed or
// replaced, traces no statement, and the destination has transactions to
// take a failed batch back. Anything else runs row by row.
bool CKoldar::CanBatch() const {
    if (pDestInfo->nTxnCapable == SQL_TC_NONE || bHasSubtable || bRowEvents || bHasOnChange) return false;
    if (TraceSwitchOn(kTraceSel) || TraceSwitchOn(kTraceOpr) || TraceSwitchOn(kTraceCmd)) return false;
    // A value read from the destination's columns ("#") is, row by row,
    // whatever the last lookup left there, also for a row that found none.
    for (const _FLD_INFO& f : arrDestColumns)
        if (ReadsTables(f) || f.nRefKind == REF_DEST || f.nFlag == FLAG_DIRECTION || f.nFlag == FLAG_REPLACE_ROW ||
            f.nFlag == FLAG_ONCHANGE)
            return false;
    for (const _FLD_INFO& f : arrMessageParams)
        if (ReadsTables(f)) return false;
    return true;
}

void CKoldar::EmitWarnings(std::vector<std::string>& warnings) {
    for (const std::string& w : warnings) ReportWarning(w);
    warnings.clear();
}

// ---- lookups of a batch ----

// The lookups of a phase: in the destination (the main phase) or in the
// source (FULL's deletion scan). The keys as a table of values joined to
// the lookup's table where the data source takes that and the lookup has
// no parameters but its keys; else the copies of the row-by-row lookup.
void CKoldar::StartBatchLookups(bool bSource) {
    bBatchLookupSource = bSource;
    hBatchLookup.Free();
    arrBatchLookupParams.clear();
    arrBatchLookupColumns.clear();
    nBatchUsed = 0;
    batchJoin = KeyLookupParts{};
    _CONNECT_INFO* pConn = bSource ? pSourceInfo : pDestInfo;
    if (!pConn->traits.bValuesJoinLookup) return;
    KeyLookupParts parts;
    const bool bParts = bSource ? SelectKeyLookupParts(arrSourceColumns, pJob->strSource, parts, &pConn->traits)
                                : TableKeyLookupParts(arrDestColumns, strDestTable, parts, &pConn->traits);
    const size_t nParams = bSource ? arrSourceParams.size() : arrDestParams.size();
    if (!bParts || parts.arrKeys.size() != nParams) return;
    // The parts convert as the lookup's text did; a part that brings
    // parameters of its own is no part of a plain join.
    std::string strError;
    for (std::string* pPart : {&parts.strColumns, &parts.strFrom}) {
        std::vector<_FLD_INFO> own;
        if (!ConvertSelectMarkers(*pConn, *pPart, own, *this, strError) || !own.empty() ||
            pPart->find('?') != std::string::npos)
            return;
    }
    batchJoin = std::move(parts);
}

// The rows of [nFirst, nEnd) the lookup asks for: those with keys (a row
// whose nOperation is -1 is left out) that the snapshot does not vouch for.
std::vector<size_t> CKoldar::BatchLookupRows(size_t nFirst, size_t nEnd) {
    std::vector<size_t> rows;
    for (size_t r = nFirst; r < nEnd; ++r) {
        arrBatch[r].nFound = 0;
        if (arrBatch[r].nOperation != -1 && !arrBatch[r].bKnownEqual) rows.push_back(r);
    }
    return rows;
}

// How many of the rows from `start` one lookup statement takes, by their
// count and their keys' bytes.
size_t CKoldar::BatchLookupSize(const std::vector<size_t>& rows, size_t start, size_t nKeys) const {
    const size_t nBranchesMax = std::max<size_t>(1, std::min(kMaxLookupBranches, kMaxBatchParams / nKeys));
    size_t m = 0;
    for (size_t nBytes = 0; start + m < rows.size() && m < nBranchesMax; ++m) {
        const size_t nKeyBytes = BatchRowBytes(arrBatch[rows[start + m]].keys);
        if (m > 0 && nBytes + nKeyBytes > batchPolicy.nStatementBytes) break;
        nBytes += nKeyBytes;
    }
    return m;
}

// The result columns of a batch lookup: the row's tag, then the lookup's columns.
void CKoldar::MakeBatchLookupColumns(const std::vector<_FLD_INFO>& columns) {
    if (arrBatchLookupColumns.size() == columns.size() + 1) return;
    arrBatchLookupColumns.clear();
    _FLD_INFO tag;
    tag.strColumn = "koldar_n";
    tag.nType = SQL_INTEGER;
    tag.value.PrepareForSqlType(SQL_INTEGER, 0, true);
    arrBatchLookupColumns.push_back(std::move(tag));
    for (const _FLD_INFO& c : CopyFields(columns)) arrBatchLookupColumns.push_back(c);
}

// The keys of m rows from `start`, row after row, as the lookup's parameters.
void CKoldar::SetBatchLookupKeys(const std::vector<size_t>& rows, size_t start, size_t m,
                                 const std::vector<_FLD_INFO>& params) {
    arrBatchLookupParams.resize(m * params.size());
    for (size_t j = 0; j < m; ++j) {
        const BatchRow& row = arrBatch[rows[start + j]];
        for (size_t k = 0; k < params.size(); ++k) {
            _FLD_INFO& p = arrBatchLookupParams[j * params.size() + k];
            if (p.strColumn != params[k].strColumn || p.value.type != params[k].value.type) p = params[k];
            if (k < row.keys.size()) p.value.Copy(row.keys[k]);
        }
    }
}

// Runs one lookup statement of m rows from `start` and gives each row what
// it found. False when it failed, or a row came back without its tag.
bool CKoldar::RunBatchLookup(const std::string& strSql, const std::vector<size_t>& rows, size_t start, size_t m,
                             bool bCount) {
    _CONNECT_INFO* pConn = bBatchLookupSource ? pSourceInfo : pDestInfo;
    hBatchLookup.Reset(false);
    if (!hBatchLookup.Allocate(pConn->hdbc)) return false;
    std::string strError;
    // Batches of the same size run the same text: prepared once where
    // the driver keeps prepared statements over a commit.
    const bool bPrepared = bKeepPrepared && PrepareOnce(hBatchLookup, strSql);
    if (!BindParameters(*pConn, hBatchLookup.Get(), arrBatchLookupParams, strError)) return false;
    if (ExecuteBound(hBatchLookup.Get(), arrBatchLookupParams, bPrepared ? nullptr : &strSql, strError) != SQL_SUCCESS)
        return false;
    if (!BindColumns(*pConn, hBatchLookup.Get(), arrBatchLookupColumns, strError, &hBatchLookup.BoundColumns()))
        return false;
    hBatchLookup.SetColumnsBound(strSql);
    const size_t nColumns = arrBatchLookupColumns.size() - 1;
    for (;;) {
        const SQLRETURN rc = koldar::FetchRow(*pConn, hBatchLookup, arrBatchLookupColumns, strError);
        if (rc == SQL_NO_DATA) break;
        if (rc != SQL_SUCCESS) return false;
        const long long nTag = arrBatchLookupColumns[0].value.AsBigint();
        if (nTag < 1 || static_cast<size_t>(nTag) > m) return false;
        BatchRow& row = arrBatch[rows[start + static_cast<size_t>(nTag) - 1]];
        if (++row.nFound == 1 && !bCount) {
            row.found.resize(nColumns);
            for (size_t k = 0; k < nColumns; ++k) row.found[k].Copy(arrBatchLookupColumns[k + 1].value);
        }
    }
    SQLFreeStmt(hBatchLookup.Get(), SQL_CLOSE);
    return true;
}

// Looks up the rows of the batch in [nFirst, nEnd) (BatchLookupRows): each
// row's nFound, and with !bCount its first row found in `found`. The
// statement is the row-by-row lookup once per row, each copy tagged with
// the row's place (or the join of StartBatchLookups): every key compares
// exactly as the row-by-row lookup compares it. False when the lookup
// failed or warned: the batch is then written again in halves.
bool CKoldar::LookUpBatch(size_t nFirst, size_t nEnd, bool bCount) {
    KOLDAR_ASSERT(nEnd <= arrBatch.size());
    const std::string& strBase = bBatchLookupSource ? strSourceKeySelect : strDestKeySelect;
    const std::vector<_FLD_INFO>& params = bBatchLookupSource ? arrSourceParams : arrDestParams;
    MakeBatchLookupColumns(bBatchLookupSource ? arrSourceColumns : arrDestColumns);
    const std::vector<size_t> rows = BatchLookupRows(nFirst, nEnd);
    for (size_t start = 0, m = 0; start < rows.size(); start += m) {
        m = BatchLookupSize(rows, start, std::max<size_t>(params.size(), 1));
        const std::string strSql = batchJoin.arrKeys.empty() ? BatchLookupUnion(strBase, m)
                                                             : BatchLookupJoin(batchJoin, m);
        if (strSql.empty()) return false;
        SetBatchLookupKeys(rows, start, m, params);
        if (!RunBatchLookup(strSql, rows, start, m, bCount)) return false;
    }
    return true;
}

// ---- the main phase ----

CKoldar::RowStep CKoldar::BatchMainPhase(int& i, int n, std::string& strError) {
    RowStep step = GatherBatches(i, n, strError);
    // A batch still being written is waited for and reported, whatever
    // ended the phase.
    if (SettleBatchAhead() == RowStep::End) step = RowStep::End;
    return step;
}

// The fetched source row (fetch result rc) as a batch row: its values,
// message line, warnings and lookup key (its identity in strKey). True
// when it can go in a batch; false when it runs alone: its key cannot be
// looked up (a NULL, a value that does not convert: its row error comes in
// its place), or it takes more than half the byte budget (no second row of
// its width would fit beside it: a batch of it would only hold it twice),
// or it is a wide insert into a database of this process.
bool CKoldar::ReadBatchRow(int i, int rc, const std::string& strRowError, BatchRow& cur, std::string& strKey) {
    cur.nRow = i;
    cur.nOperation = 0;
    cur.arrWarnings.clear();
    cur.arrLater.clear();
    cur.arrChanges.clear();
    cur.bKnownEqual = false;
    if (rc == SQL_SUCCESS_WITH_INFO) cur.arrWarnings.push_back(GetErrorText(kErrFetchSourceRow, strRowError));
    SaveValues(cur.values, arrSourceColumns);
    if (bHasMessageLine) {
        cur.strMessageLine = EvaluateMessageLine();
        SetStage(cur.strMessageLine);
    }
    bool bAlone = false;
    strKey.clear();
    if (bFindDestRow) {
        std::string strKeyError;
        bAlone = !EvaluateValues(arrDestParams, kOpOther, strKeyError);
        for (const _FLD_INFO& p : arrDestParams) {
            if (p.value.IsNull()) bAlone = true;
            AppendKeyIdentity(strKey, p.value);
        }
        SaveValues(cur.keys, arrDestParams);
    }
    cur.nBytes = BatchHeldBytes(cur.values, bFindDestRow ? &cur.keys : nullptr);
    const bool bWideInsert = !bFindDestRow && pDestInfo->traits.bInProcess && cur.nBytes > kWideInsertInProcess;
    if (!bAlone && (cur.nBytes > batchPolicy.nBatchBytes / 2 || bWideInsert)) {
        bAlone = true;
        ++nRowsAloneBySize;
    }
    return !bAlone;
}

// A row that runs on its own, in its place: the batch so far goes first.
CKoldar::RowStep CKoldar::RunRowAlone(BatchRow& cur) {
    if (bFindDestRow) snapshot.Forget(arrDestParams[0].value);
    if (FlushBatch() == RowStep::End) return RowStep::End;
    LoadValues(arrSourceColumns, cur.values);
    strMessageLine = cur.strMessageLine;
    if (bHasMessageLine) SetStage(strMessageLine);
    EmitWarnings(cur.arrWarnings);
    if (ProcessFetchedRow() == RowStep::End || RunAborted()) return RowStep::End;
    return RowStep::Next;
}

// A row the snapshot shows unchanged, fetched without a warning, has
// nothing to write and nothing to report: it is counted with the batched
// rows and not held in the batch (most rows of a synchronisation).
bool CKoldar::RowKnownUnchanged(int rc, bool bQuiet) {
    if (!bFindDestRow || !bQuiet || rc != SQL_SUCCESS || snapshot.Empty()) return false;
    std::string strKeyError;
    if (!EvaluateValues(arrDestParams, kOpOther, strKeyError)) return false;
    for (const _FLD_INFO& p : arrDestParams)
        if (p.value.IsNull()) return false;
    if (!SnapshotSaysEqual(arrDestParams[0].value)) return false;
    ++nBatchedRows;
    return true;
}

// Puts the row into the batch, flushing the batch first where the row's
// key is in it already (the row must see what the earlier row did) or the
// row would take it past its bytes, and after where it is full.
CKoldar::RowStep CKoldar::AddBatchRow(BatchRow& cur, const std::string& strKey, CKeyHashes& keys) {
    // Here, before a flush below puts other rows' values in the columns.
    if (bFindDestRow && !snapshot.Empty()) {
        cur.bKnownEqual = SnapshotSaysEqual(arrDestParams[0].value);
        if (!cur.bKnownEqual) snapshot.Forget(arrDestParams[0].value);
    }
    const size_t nKeyHash = bFindDestRow ? std::hash<std::string>{}(strKey) : 0;
    if (bFindDestRow && !keys.Insert(nKeyHash)) {
        if (FlushBatch() == RowStep::End) return RowStep::End;
        keys.Clear();
        keys.Insert(nKeyHash);
    }
    if (nBatchUsed > 0 && nBatchUsedBytes + cur.nBytes > batchPolicy.nBatchBytes) {
        ++nBatchesBySize;
        if (FlushBatchAhead() == RowStep::End) return RowStep::End;
        keys.Clear();
        if (bFindDestRow) keys.Insert(nKeyHash);
        if (RunAborted()) return RowStep::End;
    }
    if (nBatchUsed == 0) nBatchUsedBytes = 0;
    nBatchUsedBytes += cur.nBytes;
    nLargestBatchBytes = std::max(nLargestBatchBytes, nBatchUsedBytes);
    if (arrBatch.size() <= nBatchUsed) arrBatch.resize(nBatchUsed + 1);
    std::swap(arrBatch[nBatchUsed++], cur);
    if (nBatchUsed >= batchPolicy.nBatchRows) {
        if (FlushBatchAhead() == RowStep::End) return RowStep::End;
        keys.Clear();
        if (RunAborted()) return RowStep::End;
    }
    return RowStep::Next;
}

CKoldar::RowStep CKoldar::GatherBatches(int& i, int n, std::string& strError) {
    StartBatchLookups(false);
    // The keys of the batch so far, by a hash of their identity: two keys
    // that only share a hash flush the batch early, which changes nothing
    // but its size.
    CKeyHashes keys(std::min<size_t>(batchPolicy.nBatchRows, 100000));
    std::string strKey;
    BatchRow cur;
    // A message line whose values run statements runs them for every row.
    const bool bQuietUnchanged = std::none_of(arrMessageParams.begin(), arrMessageParams.end(),
                                              [](const _FLD_INFO& f) { return ReadsTables(f); });
    for (;; ++i) {
        // Rows fetched before a stop are carried, as the row-by-row run
        // would have carried them.
        if (PumpAndCheckStop()) {
            FlushBatch();
            return RowStep::End;
        }
        ShowProgress(i, n, false);
        std::string strRowError;
        const int rc = FetchSourceRow(strRowError);
        if (rc == SQL_NO_DATA) return FlushBatch() == RowStep::End ? RowStep::End : RowStep::Done;
        if (rc == SQL_ERROR) {
            // The rows before it first: the protocol keeps the row order.
            if (FlushBatch() == RowStep::End) return RowStep::End;
            keys.Clear();
            if (FetchCannotGoOn(hSourceSelect)) {
                strError = GetErrorText(kErrFetchSourceRow, strRowError);
                return RowStep::End;
            }
            SetUnreadRowStage(i);
            if (RowError(kErrFetchSourceRow, strRowError) == RowStep::End || RunAborted()) return RowStep::End;
            continue;
        }
        nFailedFetches = 0;
        if (RowKnownUnchanged(rc, bQuietUnchanged)) continue;
        if (!ReadBatchRow(i, rc, strRowError, cur, strKey)) {
            keys.Clear();
            if (RunRowAlone(cur) == RowStep::End) return RowStep::End;
            continue;
        }
        if (AddBatchRow(cur, strKey, keys) == RowStep::End) return RowStep::End;
    }
}

// Writes the batch gathered so far, after the one in flight.
CKoldar::RowStep CKoldar::FlushBatch() {
    // A batch of inserts for the bulk path (the last of the job, or the one
    // before a row that failed to be read) goes there too: written ahead
    // and waited for.
    if (bBulk && nBatchUsed >= 2 && !RunAborted()) {
        if (FlushBatchAhead() == RowStep::End) return RowStep::End;
        return SettleBatchAhead();
    }
    RowStep step = SettleBatchAhead();
    if (step != RowStep::End) step = FlushRange(0, nBatchUsed);
    ReleaseWideRows(arrBatch, nBatchUsed);
    nBatchUsed = 0;
    return step;
}

size_t CKoldar::WideRowShare() const {
    return std::max<size_t>(1024, batchPolicy.nBatchBytes / std::max<size_t>(batchPolicy.nBatchRows, 1));
}

void CKoldar::ReleaseWideRows(std::vector<BatchRow>& rows, size_t nRows) const {
    const size_t nShare = WideRowShare();
    for (size_t r = 0; r < nRows && r < rows.size(); ++r) {
        BatchRow& row = rows[r];
        if (BatchRowBytes(row.values) + BatchRowBytes(row.found) + BatchRowBytes(row.keys) <= nShare) continue;
        std::vector<CDataValue>().swap(row.values);
        std::vector<CDataValue>().swap(row.found);
        std::vector<CDataValue>().swap(row.keys);
    }
}

// A batch of inserts alone (no lookup, so no row of it reads what another
// wrote; CanBatch keeps tables out of its values) is written on a thread
// of its own while the next batch is read. Its values are made here, in
// row order, before it goes; its outcome is taken in at the next flush or
// at the end of the phase, and a batch that failed is then written again
// as the usual halves. Until then nothing else touches the destination.
// Not into SQLite: its writing is work of this process too, and beside the
// reading it only contends for the library's locks (measured: slower).
bool CKoldar::WritesAhead() const { return batchPolicy.bWriteAhead; }

CKoldar::RowStep CKoldar::FlushBatchAhead() {
    RowStep step = SettleBatchAhead();
    if (step == RowStep::End || !WritesAhead() || nBatchUsed < 2) {
        if (step != RowStep::End) step = FlushRange(0, nBatchUsed);
        ReleaseWideRows(arrBatch, nBatchUsed);
        nBatchUsed = 0;
        return step;
    }
    ClearBatchOutcomes(0, nBatchUsed);
    // A batch for the bulk session opens nothing on the ODBC session (which
    // would hold a server session of a pooler's for nothing).
    if ((!bBulk && !BeginBatchTransaction()) || !EvaluateInserts(nBatchUsed)) {
        // Only what is open goes back: a connection that commits every
        // statement stays so for the rows written again.
        if (bBatchTransaction || bManualCommit) RollbackWhatIsOpen(*pDestInfo);
        EndBatchTransaction();
        step = RetryRange(0, nBatchUsed);
        ReleaseWideRows(arrBatch, nBatchUsed);
        nBatchUsed = 0;
        return step;
    }
    // The rows and the insert block go to the writing thread; the next
    // batch gathers into the spare rows.
    AheadBatch ahead;
    ahead.rows = std::move(arrBatch);
    ahead.nRows = nBatchUsed;
    ahead.block = std::move(insertBlock);
    arrBatch = std::move(arrSpareRows);
    arrSpareRows = {};
    insertBlock = std::move(spareBlock);
    spareBlock = CInsertBlock{};
    nBatchUsed = 0;
    writeAhead.Start(MakeInsertShape(), std::move(ahead));
    return RowStep::Next;
}

// The batch back from its thread: the insert block is the run's again, and
// its rows run `report` as the rows of arrBatch while the rows gathered
// meanwhile wait aside.
template <typename Report>
CKoldar::RowStep CKoldar::TakeBackBatchAhead(Report report) {
    AheadBatch ahead = writeAhead.Wait();
    // The batch's block is the run's while its rows are reported or written
    // again; the other waits aside with its storage and handles.
    spareBlock = std::move(insertBlock);
    insertBlock = std::move(ahead.block);
    std::vector<BatchRow> gathered = std::move(arrBatch);
    arrBatch = std::move(ahead.rows);
    const RowStep step = report(ahead);
    ReleaseWideRows(arrBatch, ahead.nRows);
    arrSpareRows = std::move(arrBatch);
    arrBatch = std::move(gathered);
    return step;
}

// Waits for the batch in flight and reports it: its rows' warnings and
// message lines when it was committed, else its rows written again.
CKoldar::RowStep CKoldar::SettleBatchAhead() {
    if (!writeAhead.InFlight()) return RowStep::Next;
    return TakeBackBatchAhead([this](const AheadBatch& ahead) {
        // A batch that failed is taken back for certain before it is written
        // again (the bulk session has rolled its own back).
        if (!ahead.bWritten && !ahead.bBulk) RollbackWhatIsOpen(*pDestInfo);
        EndBatchTransaction();
        if (ahead.bWritten) return ReportWrittenRows(0, ahead.nRows);
        const int32_t nErrorsBefore = *pErrors;
        const RowStep step = RetryRange(0, ahead.nRows);
        // Rows that all go in over ODBC where the bulk load failed: the
        // bulk path does not take them (a value it cannot write). The rest
        // of the job goes over ODBC, and the protocol says why.
        if (bBulk && ahead.bBulk && step != RowStep::End && *pErrors == nErrorsBefore) {
            bBulk = false;
            strBulkRefusal = ahead.strError;
        }
        return step;
    });
}

// After an exception in the job, or when the job goes with a batch still
// in flight: the batch is waited for, and its rows are reported where it
// was committed.
void CKoldar::AbandonBatchAhead() noexcept {
    if (!writeAhead.InFlight()) return;
    try {
        TakeBackBatchAhead([this](const AheadBatch& ahead) {
            EndBatchTransaction();
            return ahead.bWritten ? ReportWrittenRows(0, ahead.nRows) : RowStep::Next;
        });
    } catch (...) {  // NOLINT(bugprone-empty-catch): the job has failed already
    }
}

// Writes the rows [nFirst, nEnd) of the batch. A batch that fails is taken
// back and written again as two halves, each in its own transaction, down
// to a few rows that run one by one: the rows around a failing one still go
// in batches, and every row's outcome is the row-by-row one.
CKoldar::RowStep CKoldar::FlushRange(size_t nFirst, size_t nEnd) {
    KOLDAR_ASSERT(nEnd <= arrBatch.size());
    if (nFirst >= nEnd) return RowStep::Next;
    if (nEnd - nFirst > 1 && WriteBatch(nFirst, nEnd)) return ReportWrittenRows(nFirst, nEnd);
    return RetryRange(nFirst, nEnd);
}

// The rows of a committed batch, reported in their order.
CKoldar::RowStep CKoldar::ReportWrittenRows(size_t nFirst, size_t nEnd) {
    KOLDAR_ASSERT(nFirst <= nEnd && nEnd <= arrBatch.size());
    nBatchedRows += nEnd - nFirst;
    for (size_t r = nFirst; r < nEnd; ++r) {
        BatchRow& row = arrBatch[r];
        strMessageLine = row.strMessageLine;
        if (bHasMessageLine) SetStage(strMessageLine);
        EmitWarnings(row.arrWarnings);
        EmitWarnings(row.arrLater);
        arrRowChanges = row.arrChanges;
        if (row.nOperation == kOpInsert) WriteMessageLine(RowEvent::Inserted);
        else if (row.nOperation == kOpUpdate) WriteMessageLine(RowEvent::Updated);
    }
    return RowStep::Next;
}

// The rows [nFirst, nEnd) after they failed as one batch (or were too few
// for one): as two halves, or one by one.
CKoldar::RowStep CKoldar::RetryRange(size_t nFirst, size_t nEnd) {
    if (nFirst >= nEnd) return RowStep::Next;
    // A batch that a stop cancelled is not written again.
    if (RunAborted() && StopSeen()) return RowStep::End;
    const bool bInsertFailed = insertBlock.bFailed;
    if (nEnd - nFirst > kRowsAlone) {
        const size_t nMiddle = nFirst + (nEnd - nFirst) / 2;
        if (FlushRange(nFirst, nMiddle) == RowStep::End || RunAborted()) return RowStep::End;
        return FlushRange(nMiddle, nEnd);
    }
    const int32_t nErrorsBefore = *pErrors;
    const RowStep step = ReplayBatch(nFirst, nEnd);
    // Rows that all go in one by one, where the multi-row insert failed:
    // the driver does not take that form.
    if (bInsertFailed && *pErrors == nErrorsBefore && bMultiRowInsert) bMultiRowInsert = false;
    return step;
}

// The rows run one by one, as the row-by-row run runs them.
CKoldar::RowStep CKoldar::ReplayBatch(size_t nFirst, size_t nEnd) {
    KOLDAR_ASSERT(DestinationIsFree() && nEnd <= arrBatch.size());
    if (bManualCommit) RollbackWhatIsOpen(*pDestInfo);
    pDeferredWarnings = nullptr;
    for (size_t r = nFirst; r < nEnd; ++r) {
        BatchRow& row = arrBatch[r];
        row.arrLater.clear();
        // The row may be written now: the snapshot no longer speaks for its key.
        if (bFindDestRow && !row.keys.empty()) snapshot.Forget(row.keys[0]);
        LoadValues(arrSourceColumns, row.values);
        strMessageLine = row.strMessageLine;
        if (bHasMessageLine) SetStage(strMessageLine);
        EmitWarnings(row.arrWarnings);
        if (ProcessFetchedRow() == RowStep::End || RunAborted()) return RowStep::End;
    }
    return RowStep::Next;
}

bool CKoldar::BeginBatchTransaction() {
    KOLDAR_ASSERT(DestinationIsFree());
    if (!bManualCommit) {
        if (!SetManualCommit(pDestInfo->hdbc)) return false;
        bManualCommit = 1;
        bBatchTransaction = true;
    }
    // PostgreSQL plans a lookup of a few hundred keys in a large table with
    // parallel workers, whose start costs more than the lookup: not for the
    // batch's transaction.
    RunQuietly(pDestInfo, SerialPlans(pDestInfo->traits, true));
    return true;
}

void CKoldar::RunQuietly(_CONNECT_INFO* pConn, const std::string& strSql) {
    if (strSql.empty()) return;
    CStmtHandle h;
    if (h.Allocate(pConn->hdbc)) SQLExecDirect(h.Get(), Sql(strSql), SQL_NTS);
}

void CKoldar::EndBatchTransaction() {
    if (!bBatchTransaction) return;
    CommitOrRollback(pDestInfo->hdbc, false);  // nothing is open here but what failed
    // Should the driver keep its commits off, the rows after the batch are
    // committed by the job, row by row: never left open to be lost.
    if (SetAutoCommit(pDestInfo->hdbc)) bManualCommit = 0;
    bBatchTransaction = false;
}

// Looks up, compares and writes the batch in one transaction. True when it
// is committed; false when nothing of it stays.
bool CKoldar::WriteBatch(size_t nFirst, size_t nEnd) {
    KOLDAR_ASSERT(DestinationIsFree());
    const bool bDone = BeginBatchTransaction() && WriteBatchRows(nFirst, nEnd);
    // Its rows are written again: nothing of it may stay, also where the
    // database rolled back on its own (a full disk) and the driver did not
    // notice.
    if (!bDone) RollbackWhatIsOpen(*pDestInfo);
    EndBatchTransaction();
    return bDone;
}

// What an earlier attempt at the rows [nFirst, nEnd) left is forgotten.
void CKoldar::ClearBatchOutcomes(size_t nFirst, size_t nEnd) {
    insertBlock.bFailed = false;
    for (size_t r = nFirst; r < nEnd; ++r) {
        arrBatch[r].arrLater.clear();
        arrBatch[r].arrChanges.clear();
        arrBatch[r].nOperation = 0;
        arrBatch[r].nFound = 0;
    }
}

// The destination rows of [nFirst, nEnd), looked up together. False when
// the lookup failed, or two rows found the same destination row: they
// depend on each other (their keys differ only as the database compares
// them).
bool CKoldar::FindBatchRows(size_t nFirst, size_t nEnd) {
    if (!LookUpBatch(nFirst, nEnd, false)) return false;
    std::unordered_set<std::string> found;
    for (size_t r = nFirst; r < nEnd; ++r) {
        if (!arrBatch[r].nFound) continue;
        std::string strKey;
        for (size_t k = 0; k < arrDestColumns.size(); ++k)
            if (arrDestColumns[k].nFlag == FLAG_KEY) AppendKeyIdentity(strKey, arrBatch[r].found[k]);
        if (!found.insert(strKey).second) return false;
    }
    return true;
}

// The inserts of a batch waiting for their statement, in the insert
// block's first rows.
struct CKoldar::PendingInserts {
    size_t nRows = 0;
    size_t nBytes = 0;
};

bool CKoldar::SendPendingInserts(PendingInserts& pending, std::string& strError) {
    KOLDAR_ASSERT(DestinationIsFree());
    const InsertShape shape = MakeInsertShape();
    const bool bSent = pending.nRows == 0 ||
                       insertBlock.Send(shape, std::span(insertBlock.arrParams).first(pending.nRows * shape.nColumns),
                                        pending.nRows, strError);
    pending = PendingInserts{};
    return bSent;
}

// One row of a batch being written: compared with the row it found, then
// updated, or its insert values made and put with the pending inserts
// (sent when a statement is full, or before an update: statements go in
// row order). False when the batch cannot go on.
bool CKoldar::WriteBatchRow(BatchRow& row, PendingInserts& pending, std::string& strError) {
    LoadValues(arrSourceColumns, row.values);
    strMessageLine = row.strMessageLine;
    pDeferredWarnings = &row.arrLater;
    if (row.nFound) {
        LoadValues(arrDestColumns, row.found);
        int nClass = kClassEqual;
        if (!CompareRow(arrDestColumns, kOpUpdate, nClass, strError))
            ReportWarning(GetErrorText(kErrCompareDestRow, strError));
        if (nClass == kClassEqual) return true;
        if (nClass != kClassChanged || !SendPendingInserts(pending, strError)) return false;
        row.nOperation = kOpUpdate;
        arrRowChanges.clear();
        const int rc = ExecuteModify(pDestInfo, hUpdate, kOpUpdate, arrUpdateParams, strUpdate, true, strError);
        row.arrChanges = std::move(arrRowChanges);
        arrRowChanges.clear();
        if (rc == SQL_ERROR) return false;
        if (rc == SQL_SUCCESS_WITH_INFO) ReportWarning(GetErrorText(kErrUpdateRow, strError));
        return true;
    }
    row.nOperation = kOpInsert;
    arrRowChanges.clear();
    if (!EvaluateValues(arrInsertParams, kOpInsert, strError)) return false;
    row.arrChanges = std::move(arrRowChanges);
    arrRowChanges.clear();
    if (pJob->nConvertText != 0) ConvertFieldText(arrInsertParams, kOpInsert, pJob->nConvertText);
    // No statement carries more than its share of bytes.
    const size_t nRowBytes = FieldBytes(arrInsertParams);
    if (pending.nRows > 0 && pending.nBytes + nRowBytes > batchPolicy.nStatementBytes &&
        !SendPendingInserts(pending, strError))
        return false;
    pending.nBytes += nRowBytes;
    insertBlock.SetRow(pending.nRows, arrInsertParams);
    return ++pending.nRows < InsertRowsPerStatement() || SendPendingInserts(pending, strError);
}

// An inserted key that now finds more than its own row met another row of
// the batch that the database takes for the same key.
bool CKoldar::InsertedKeysAreTheirOwn(size_t nFirst, size_t nEnd) {
    std::vector<int> operations(nEnd);
    bool bInserted = false;
    for (size_t r = nFirst; r < nEnd; ++r) {
        operations[r] = arrBatch[r].nOperation;
        bInserted = bInserted || operations[r] == kOpInsert;
        if (operations[r] != kOpInsert) arrBatch[r].nOperation = -1;  // out of this lookup
    }
    bool bOk = !bInserted || LookUpBatch(nFirst, nEnd, true);
    for (size_t r = nFirst; r < nEnd; ++r) {
        if (operations[r] == kOpInsert && arrBatch[r].nFound > 1) bOk = false;
        arrBatch[r].nOperation = operations[r];
    }
    return bOk;
}

bool CKoldar::WriteBatchRows(size_t nFirst, size_t nEnd) {
    ClearBatchOutcomes(nFirst, nEnd);
    std::string strError;
    PendingInserts pending;
    bool bDone = !bFindDestRow || FindBatchRows(nFirst, nEnd);
    for (size_t r = nFirst; r < nEnd && bDone; ++r)
        if (!arrBatch[r].bKnownEqual) bDone = WriteBatchRow(arrBatch[r], pending, strError);  // unchanged: nothing
    pDeferredWarnings = nullptr;
    if (bDone) bDone = SendPendingInserts(pending, strError);
    if (bDone && bFindDestRow) bDone = InsertedKeysAreTheirOwn(nFirst, nEnd);
    if (!bDone) {
        CommitOrRollback(pDestInfo->hdbc, false);
        return false;
    }
    return Commit(strError);
}

const char* CKoldar::BulkPathName() const { return pDestInfo->pBulk ? pDestInfo->pBulk->PathName() : ""; }

size_t CKoldar::InsertRowsPerStatement() const {
    if (!bMultiRowInsert) return 1;
    return std::max<size_t>(
        1, std::min(batchPolicy.nBatchRows, kMaxBatchParams / std::max<size_t>(arrInsertParams.size(), 1)));
}

InsertShape CKoldar::MakeInsertShape() const {
    InsertShape shape;
    shape.pDest = pDestInfo;
    shape.strInsert = strInsert;
    shape.nColumns = arrInsertParams.size();
    shape.nPerStatement = InsertRowsPerStatement();
    shape.nStatementBytes = batchPolicy.nStatementBytes;
    shape.nWideValue = WideRowShare();
    shape.bKeepPrepared = bKeepPrepared;
    if (bBulk) {
        shape.pBulk = pDestInfo->pBulk.get();
        shape.strBulk = strBulk;
    }
    return shape;
}

// The insert values of the first nRows rows of the batch, in row order,
// each row's warnings kept for its place, into the insert block. False at
// a row whose values cannot be made (its error comes when the rows run one
// by one).
bool CKoldar::EvaluateInserts(size_t nRows) {
    // The block filled here is the run's own, never the one in flight.
    KOLDAR_ASSERT(nRows <= arrBatch.size());
    std::string strError;
    bool bMade = true;
    for (size_t r = 0; r < nRows && bMade; ++r) {
        BatchRow& row = arrBatch[r];
        // The row's values are lent to the source columns and taken back:
        // the columns end with their own storage, which stays bound.
        SwapValues(arrSourceColumns, row.values);
        strMessageLine = row.strMessageLine;
        pDeferredWarnings = &row.arrLater;
        row.nOperation = kOpInsert;
        arrRowChanges.clear();
        const std::span<_FLD_INFO> values = insertBlock.Row(r, nRows, arrInsertParams);
        bMade = EvaluateValues(values, kOpInsert, strError);
        row.arrChanges = std::move(arrRowChanges);
        arrRowChanges.clear();
        if (bMade && pJob->nConvertText != 0) ConvertFieldText(values, kOpInsert, pJob->nConvertText);
        SwapValues(arrSourceColumns, row.values);
    }
    pDeferredWarnings = nullptr;
    return bMade;
}

// ---- the deletion phase of FULL ----

bool CKoldar::BatchChooseRowsToDelete(int n, std::string& strError) {
    // The lookups in a source without the server's parallel workers (see
    // BeginBatchTransaction); the source connection is the run's own.
    RunQuietly(pSourceInfo, SerialPlans(pSourceInfo->traits, false));
    ReadSourceKeys();
    // The scan reads every row of the destination (no condition): the main
    // phase's snapshot is taken on the way.
    // Not where the destination clearly has many more rows than the source
    // has keys: those rows will be deleted, and their list needs the room.
    const size_t nSourceKeys = snapshot.arrSourceKeys.size();
    const bool bManyGone = nSourceKeys > 0 && n > 0 && static_cast<size_t>(n) > nSourceKeys + kDeletesWithSnapshot;
    bool bSnapshot = pJob->strCondition.empty() && n >= 0 && !bManyGone && BeginSnapshot() &&
                     DestKeysAreWholeNumbers() && snapshot.Reserve(static_cast<size_t>(n));
    if (!bSnapshot) snapshot.Drop();
    const bool bChosen = ChooseRowsInBatches(n, strError, bSnapshot);
    snapshot.DropSourceKeys();
    if (bSnapshot && bChosen) {
        FinishSnapshot();
        // The rows about to be deleted are no longer what the snapshot says.
        for (const DeletedRow& row : arrDeleteRows) {
            PutBackDeletedRow(row);
            snapshot.Forget(arrDestColumns[nSnapshotKey].value);
        }
    } else {
        snapshot.Drop();
    }
    RunQuietly(pSourceInfo, SerialPlansOff(pSourceInfo->traits));
    return bChosen;
}

bool CKoldar::ChooseRowsInBatches(int n, std::string& strError, bool& bSnapshot) {
    StartBatchLookups(true);
    for (int i = 1;; ++i) {
        if (PumpAndCheckStop()) return false;
        ShowProgress(i, n, false);
        std::string strRowError;
        const int rc = FetchScanRow(strRowError);
        if (rc == SQL_NO_DATA) break;
        if (rc == SQL_ERROR) {
            if (!FlushChooseBatch() || !GoOnAfterFailedScanFetch(strRowError, strError)) return false;
            continue;
        }
        nFailedFetches = 0;
        // A row read with a warning may not be whole: left out, it is looked
        // up. Where many rows are to be deleted, their list and the snapshot
        // together would take too much memory: the main phase then reads its
        // own snapshot, when the list is gone.
        if (bSnapshot && ((rc == SQL_SUCCESS && !AddSnapshotRow()) || arrDeleteRows.size() > kDeletesWithSnapshot)) {
            bSnapshot = false;
            snapshot.Drop();
        }
        if (arrBatch.size() <= nBatchUsed) arrBatch.resize(nBatchUsed + 1);
        BatchRow& row = arrBatch[nBatchUsed++];
        row.nRow = i;
        row.nOperation = 0;
        row.bKnownEqual = false;
        row.arrWarnings.clear();
        if (rc == SQL_SUCCESS_WITH_INFO) row.arrWarnings.push_back(GetErrorText(kErrFetchDestRow, strRowError));
        SaveValues(row.values, arrDestColumns);
        // A key that cannot be looked up is left to the row-by-row lookup,
        // which reports it in its place.
        std::string strKeyError;
        bool bAlone = !EvaluateValues(arrSourceParams, kOpOther, strKeyError);
        for (const _FLD_INFO& p : arrSourceParams)
            if (p.value.IsNull()) bAlone = true;
        // A key the source is known to have: the row stays, no lookup.
        if (!bAlone && rc == SQL_SUCCESS && snapshot.SourceHasKey(arrSourceParams[0].value)) {
            --nBatchUsed;
            ++snapshot.nKept;
            continue;
        }
        SaveValues(row.keys, arrSourceParams);
        if (bAlone) row.nOperation = -1;
        if (nBatchUsed == 1) nBatchUsedBytes = 0;
        nBatchUsedBytes += BatchHeldBytes(row.values, &row.keys);
        nLargestBatchBytes = std::max(nLargestBatchBytes, nBatchUsedBytes);
        const bool bFullBySize = nBatchUsedBytes >= batchPolicy.nBatchBytes;
        if (bFullBySize && nBatchUsed < batchPolicy.nBatchRows) ++nBatchesBySize;
        if ((nBatchUsed >= batchPolicy.nBatchRows || bFullBySize) && !FlushChooseBatch()) return false;
        if (RunAborted()) return false;
    }
    return FlushChooseBatch();
}

// The batch of scanned destination rows: looked up in the source together,
// then each kept or not in scan order, as the row-by-row scan does.
bool CKoldar::FlushChooseBatch() {
    if (nBatchUsed == 0) return true;
    const bool bLookedUp = LookUpBatch(0, nBatchUsed, false);
    for (size_t r = 0; r < nBatchUsed; ++r) {
        BatchRow& row = arrBatch[r];
        LoadValues(arrDestColumns, row.values);
        EmitWarnings(row.arrWarnings);
        if (!bLookedUp || row.nOperation == -1) {
            if (ChooseFetchedRow(row.nRow) == RowStep::End) return false;
        } else {
            bool bSave = row.nFound == 0;
            if (!bSave) {
                LoadValues(arrSourceColumns, row.found);
                int nClass = kClassEqual;
                std::string strRowError;
                if (!CompareRow(arrDestColumns, kOpUpdate, nClass, strRowError))
                    ReportWarning(GetErrorText(kErrCompareDestRow, strRowError));
                bSave = nClass == kClassReplace;
            }
            if (bSave) {
                DeletedRow deleted;
                deleted.nRow = row.nRow;
                for (size_t k : arrDeleteColumns) PackValue(deleted.packed, arrDestColumns[k].value);
                arrDeleteRows.push_back(std::move(deleted));
            }
        }
        if (RunAborted()) return false;
    }
    ReleaseWideRows(arrBatch, nBatchUsed);
    nBatchUsed = 0;
    return true;
}

bool CKoldar::BatchDeleteChosenRows(int n) {
    for (size_t nFirst = 0; nFirst < arrDeleteRows.size(); nFirst += batchPolicy.nBatchRows) {
        if (RunAborted()) return false;
        if (PumpAndCheckStop()) {
            bAbortRequested = 1;
            return false;
        }
        const size_t nEnd = std::min(arrDeleteRows.size(), nFirst + batchPolicy.nBatchRows);
        ShowProgress(arrDeleteRows[nEnd - 1].nRow, n, true);
        if (WriteDeleteBatch(nFirst, nEnd) == RowStep::End) return false;
        for (size_t k = nFirst; k < nEnd; ++k) arrDeleteRows[k].packed = std::string();
    }
    arrDeleteRows.clear();
    arrDeleteRows.shrink_to_fit();
    return true;
}

// Deletes the chosen rows [nFirst, nEnd) a few hundred to a statement (the
// row-by-row delete's key conditions joined by "or") in one transaction.
// False when anything failed or warned (a warning cannot be told to its
// row): nothing of it stays.
bool CKoldar::SendDeleteBatch(size_t nFirst, size_t nEnd) {
    const size_t nPerStatement = std::max<size_t>(
        1, std::min(kMaxLookupBranches, kMaxBatchParams / std::max<size_t>(arrDeleteParams.size(), 1)));
    std::vector<_FLD_INFO> params;
    std::string strError;
    size_t nPending = 0;
    auto send = [&]() {
        if (nPending == 0) return true;
        std::string strSql;
        if (!BatchDeleteByKeys(arrDestColumns, strDestTable, nPending, strSql, &pDestInfo->traits)) return false;
        nPending = 0;
        hBatchDelete.Reset(false);
        if (!hBatchDelete.Allocate(pDestInfo->hdbc)) return false;
        std::string strIgnored;
        bool bSent = BindParameters(*pDestInfo, hBatchDelete.Get(), params, strIgnored);
        if (bSent) {
            // Rows already gone are no failure, as for the row-by-row delete.
            const SQLRETURN rc = ExecuteBound(hBatchDelete.Get(), params, &strSql, strIgnored);
            bSent = rc == SQL_SUCCESS || rc == SQL_NO_DATA;
        }
        params.clear();
        return bSent;
    };
    bool bOk = BeginBatchTransaction();
    for (size_t k = nFirst; k < nEnd && bOk; ++k) {
        PutBackDeletedRow(arrDeleteRows[k]);
        arrBatch[k - nFirst].strMessageLine = strMessageLine;
        bOk = CopyOldValues(arrDeleteParams, strError);
        for (const _FLD_INFO& p : arrDeleteParams) params.push_back(p);
        if (bOk && ++nPending == nPerStatement) bOk = send();
    }
    if (bOk) bOk = send();
    if (bOk && !Commit(strError)) bOk = false;
    if (!bOk) RollbackWhatIsOpen(*pDestInfo);
    EndBatchTransaction();
    return bOk;
}

CKoldar::RowStep CKoldar::WriteDeleteBatch(size_t nFirst, size_t nEnd) {
    if (arrBatch.size() < nEnd - nFirst) arrBatch.resize(nEnd - nFirst);
    if (!SendDeleteBatch(nFirst, nEnd)) {
        for (size_t k = nFirst; k < nEnd; ++k)
            if (DeleteChosenRow(arrDeleteRows[k]) == RowStep::End || RunAborted()) return RowStep::End;
        return RowStep::Next;
    }
    nBatchedRows += nEnd - nFirst;
    for (size_t k = nFirst; k < nEnd; ++k) {
        BatchRow& row = arrBatch[k - nFirst];
        strMessageLine = row.strMessageLine;
        if (bHasMessageLine) SetStage(strMessageLine);
        WriteMessageLine(RowEvent::Deleted);
    }
    return RowStep::Next;
}

}  // namespace koldar
