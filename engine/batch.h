// The rows of a batch and the inserts written beside the reading of the
// next batch. Not part of the engine's interface: CKoldar (koldar.h)
// owns them.
#pragma once

#include <cstddef>
#include <future>
#include <span>
#include <string>
#include <vector>

#include "db/odbc_handles.h"
#include "profile/model.h"
#include "values/conversion_table.h"

namespace koldar {

struct _CONNECT_INFO;
class CBulkSession;

// A value the conversion table changed on its way into a column of a row
// written (counted per job and column once the row is written).
struct ValueChange {
    std::string strColumn;
    ConversionRule rule = ConversionRule::Exact;
};

// One row of a batch: what the row-by-row run would have in its columns at
// that row, and what the batch found and did.
struct BatchRow {
    int nRow = 0;
    std::vector<CDataValue> values;        // the fetched row (source, or destination when deleting)
    std::string strMessageLine;            // its message line
    std::vector<std::string> arrWarnings;  // its fetch warnings, reported before the row
    std::vector<std::string> arrLater;     // warnings of its comparison and statement
    std::vector<ValueChange> arrChanges;   // values its insert or update changed on their way
    std::vector<CDataValue> keys;          // the lookup's parameter values
    std::vector<CDataValue> found;         // the row the lookup found
    int nFound = 0;                        // rows the lookup found
    int nOperation = 0;                    // kOpInsert, kOpUpdate; 0 nothing written; -1 left out of the lookup
    bool bKnownEqual = false;              // the snapshot shows the row unchanged: no lookup
    size_t nBytes = 0;                     // bytes it holds in its batch (BatchHeldBytes)
};

// The bytes a value takes: a text's characters, a binary value's bytes, and
// a few for any other value.
size_t BatchValueBytes(const CDataValue& v);
size_t BatchRowBytes(const std::vector<CDataValue>& values);
// The bytes a row holds while its batch is written: its fetched values,
// their copy on the way out (the insert's values, or the row its lookup
// found, about as wide) and its lookup key.
size_t BatchHeldBytes(const std::vector<CDataValue>& values, const std::vector<CDataValue>* pKeys);

// How the inserts of a batch are sent, fixed while a batch is written.
struct InsertShape {
    _CONNECT_INFO* pDest = nullptr;
    std::string strInsert;       // the row-by-row insert
    size_t nColumns = 0;         // its parameters
    size_t nPerStatement = 1;    // rows of a full statement
    size_t nStatementBytes = 0;  // values a statement carries at most
    size_t nWideValue = 0;       // a value above it gives its storage back once sent
    bool bKeepPrepared = false;  // prepared statements outlive a commit
    // The destination's bulk session and its statement: a batch written
    // ahead goes there instead (null: over ODBC).
    CBulkSession* pBulk = nullptr;
    std::string strBulk;
};

// The multi-row inserts of a batch: the values of its rows, row after row,
// and the handles that send them (a full statement's and the rest's, each
// kept prepared from batch to batch). It touches nothing but these and the
// destination's connection: a batch written ahead takes it to its thread.
class CInsertBlock {
public:
    std::vector<_FLD_INFO> arrParams;  // nColumns per row
    bool bFailed = false;              // a statement failed

    // The first nRows rows of arrParams, as many rows a statement as the
    // shape allows by their count and bytes.
    bool SendRows(const InsertShape& shape, size_t nRows, std::string& strError);
    // nRows rows of values in one statement.
    bool Send(const InsertShape& shape, std::span<_FLD_INFO> params, size_t nRows, std::string& strError);
    // Wide values give their storage back once sent: the next rows bring
    // their own.
    void ReleaseWideValues(const InsertShape& shape, std::span<_FLD_INFO> params);
    // Row r's values take the insert's; the list grows as needed.
    void SetRow(size_t r, const std::vector<_FLD_INFO>& insertParams);
    // Row r itself, its fields made like the insert's where they are new or
    // their value gave its storage back: the row's values are evaluated in
    // place, without a copy. Room is made for nRows rows at once.
    std::span<_FLD_INFO> Row(size_t r, size_t nRows, const std::vector<_FLD_INFO>& insertParams);
    void FreeHandles();

private:
    CStmtHandle hFull, hRest;
};

// A batch of inserts written on a thread of its own: its rows and the
// insert block go there and come back whole.
struct AheadBatch {
    std::vector<BatchRow> rows;
    size_t nRows = 0;
    CInsertBlock block;
    bool bWritten = false;  // sent and committed; else nothing of it stays committed
    bool bBulk = false;     // it went by the bulk session
    std::string strError;   // why it was not written
};

// The batch in flight. At most one; whoever owns it waits for it before
// the destination's connection is used again, and its destructor waits for
// one still in flight.
class CWriteAhead {
public:
    CWriteAhead() = default;
    ~CWriteAhead();
    CWriteAhead(const CWriteAhead&) = delete;
    CWriteAhead& operator=(const CWriteAhead&) = delete;

    bool InFlight() const { return fut.valid(); }
    // Sends the batch's rows and commits (or rolls back) on a thread of its
    // own; where no thread is to be had, here and now.
    void Start(InsertShape shape, AheadBatch batch);
    // Waits for the batch and gives it back.
    AheadBatch Wait();
    // Batches committed so far.
    size_t Written() const { return nWritten; }
    // Of them, batches committed by the bulk session.
    size_t BulkWritten() const { return nBulkWritten; }
    void ResetCount() { nWritten = nBulkWritten = 0; }

private:
    // What the writing thread runs: it touches the batch, the shape and the
    // connection the shape names, nothing else.
    static AheadBatch Write(const InsertShape& shape, AheadBatch batch);
    std::future<AheadBatch> fut;
    size_t nWritten = 0;
    size_t nBulkWritten = 0;
};

}  // namespace koldar
