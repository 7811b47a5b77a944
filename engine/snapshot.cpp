// The snapshot of the destination for REPLACE and FULL in batches. After
// 1 % of a source changed, nearly every row looks its destination row up
// only to find it equal: the lookups cost twice the reading of the table.
// Before the batches, the destination is read once, and per key a keyed
// 128-bit hash of the values a row's comparison reads is kept (24 bytes a
// row). A source row whose key is there and whose new values hash the same
// is unchanged: it skips the lookup. Every other row goes the usual way,
// and once one has, its key's entry is stale, so the snapshot never speaks
// for a row the run may have written.
//
// Where the snapshot is exact: a single key column of an integer type (two
// keys are the same key when their numbers are, in every database and in
// the lookup "k=?"), values that only come from literals, parameters and
// source columns, a destination that is not read with a condition. Equal
// hashes mean equal bytes of every compared value, and equal bytes are
// equal values (binary values and floats that are no number are never
// taken as equal: their rows go the usual way). The hash is keyed afresh
// for every run, so no data can be made to collide on purpose.
#include <sql.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string_view>

#include "db/builders.h"
#include "db/dialect.h"
#include "db/identifiers.h"
#include "db/keyed_steps.h"
#include "engine/koldar.h"
#include "engine/koldar_internal.h"
#include "engine/snapshot.h"

namespace koldar {

namespace {

// More rows than this are not held: the lookups take them (memory stays
// flat at 24 bytes a row, some 29 MB at the most).
constexpr size_t kSnapshotMaxRows = 1200000;

uint64_t Rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

[[gnu::always_inline]] inline void SipRound(uint64_t& v0, uint64_t& v1, uint64_t& v2, uint64_t& v3) {
    v0 += v1;
    v1 = Rotl(v1, 13);
    v1 ^= v0;
    v0 = Rotl(v0, 32);
    v2 += v3;
    v3 = Rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = Rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = Rotl(v1, 17);
    v1 ^= v2;
    v2 = Rotl(v2, 32);
}

bool IsIntegerSqlType(int nType) {
    return nType == SQL_INTEGER || nType == SQL_SMALLINT || nType == SQL_TINYINT || nType == SQL_BIGINT;
}

// The columns a row's comparison reads.
bool IsCompared(const _FLD_INFO& col) { return col.nFlag != FLAG_NOUPDATE && col.nRefKind != REF_COUNTER; }

}  // namespace

void SipHash128(const uint64_t (&key)[2], std::string_view data, uint64_t (&out)[2]) {
    uint64_t v0 = 0x736f6d6570736575ULL ^ key[0];
    uint64_t v1 = 0x646f72616e646f6dULL ^ key[1] ^ 0xee;
    uint64_t v2 = 0x6c7967656e657261ULL ^ key[0];
    uint64_t v3 = 0x7465646279746573ULL ^ key[1];
    const size_t nWhole = data.size() / 8 * 8;
    for (size_t i = 0; i < nWhole; i += 8) {
        uint64_t m = 0;
        for (int b = 7; b >= 0; --b) m = (m << 8) | static_cast<unsigned char>(data[i + static_cast<size_t>(b)]);
        v3 ^= m;
        SipRound(v0, v1, v2, v3);
        SipRound(v0, v1, v2, v3);
        v0 ^= m;
    }
    uint64_t last = static_cast<uint64_t>(data.size()) << 56;
    for (size_t i = nWhole; i < data.size(); ++i)
        last |= static_cast<uint64_t>(static_cast<unsigned char>(data[i])) << (8 * (i - nWhole));
    v3 ^= last;
    SipRound(v0, v1, v2, v3);
    SipRound(v0, v1, v2, v3);
    v0 ^= last;
    v2 ^= 0xee;
    for (int r = 0; r < 4; ++r) SipRound(v0, v1, v2, v3);
    out[0] = v0 ^ v1 ^ v2 ^ v3;
    v1 ^= 0xdd;
    for (int r = 0; r < 4; ++r) SipRound(v0, v1, v2, v3);
    out[1] = v0 ^ v1 ^ v2 ^ v3;
}

bool IntegerKey(const CDataValue& v, int64_t& n) {
    if (v.isNull) return false;
    switch (v.type) {
        case SQL_C_SLONG:
        case SQL_C_SSHORT:
        case SQL_C_SBIGINT:
        case SQL_C_UTINYINT: n = static_cast<int64_t>(v.AsBigint()); return true;
        default: return false;
    }
}

bool CKoldar::SnapshotEligible() const {
    if (batchPolicy.nBatchRows <= 1 || !bFindDestRow || IsDryRun() || !bSnapshotAllowed) return false;
    size_t nKeys = 0;
    for (const _FLD_INFO& col : arrDestColumns) {
        if (col.nFlag == FLAG_KEY) {
            ++nKeys;
            if (!IsIntegerSqlType(col.nType)) return false;
        }
        if (IsCompared(col) && col.nRefKind != REF_LITERAL && col.nRefKind != REF_PARAMETER &&
            col.nRefKind != REF_SOURCE)
            return false;
    }
    return nKeys == 1;
}

bool CKoldar::BeginSnapshot() {
    snapshot.Begin();
    if (!SnapshotEligible()) return false;
    nSnapshotKey = 0;
    while (arrDestColumns[nSnapshotKey].nFlag != FLAG_KEY) ++nSnapshotKey;
    snapshot.NewKey();
    return true;
}

// The row in arrDestColumns, as fetched whole. False when the snapshot is full.
bool CKoldar::AddSnapshotRow() {
    strSnapshotBytes.clear();
    bool bHashed = true;
    for (_FLD_INFO& col : arrDestColumns) {
        // A CHAR column's blanks are its padding, not its value.
        if (IsCompared(col) && IsPadded(col)) TrimCharPadding(col.value);
        if (IsCompared(col) && !col.value.AppendIdentity(strSnapshotBytes)) bHashed = false;
    }
    return snapshot.Add(arrDestColumns[nSnapshotKey].value, bHashed ? &strSnapshotBytes : nullptr);
}

void CKoldar::FinishSnapshot() {
    snapshot.Finish();
    bSnapshotUsed = true;
}

// SQLite keeps a value that is no number as text also in an integer
// column; it would come out as a number it is not. A row missing from the
// snapshot only costs its lookup; one in it under a wrong key must not be.
bool CKoldar::DestKeysAreWholeNumbers() {
    if (!pDestInfo->traits.bLooseTypes) return true;
    std::string strError;
    std::vector<_FLD_INFO> noParams;
    const std::string strKey = DestName(arrDestColumns[nSnapshotKey].strColumn);
    return RunCount(pDestInfo, noParams,
                    "select count(*) from " + DestTableName() + " where not (" +
                        StoredAsInteger(pDestInfo->traits, strKey, true) + ")",
                    strError) == 0;
}

// The snapshot of the main phase: taken by FULL's deletion scan already,
// else read now: every row a lookup could find (no condition), on SQLite
// those whose key is stored as a whole number.
void CKoldar::TakeSnapshot() {
    if (snapshot.Ready()) return;
    if (!BeginSnapshot()) return snapshot.Drop();
    std::string strSelect, strError;
    const std::string strCondition = StoredAsInteger(pDestInfo->traits,
                                                     DestName(arrDestColumns[nSnapshotKey].strColumn), false);
    if (!BuildSelect(arrDestColumns, strDestTable, strCondition, false, strSelect, strError, &pDestInfo->traits))
        return snapshot.Drop();
    std::vector<_FLD_INFO> noParams;
    // Counted first: a table too large is not read for nothing, and the
    // snapshot takes exactly its room (no doubling on the way).
    const int nRows = RunCount(pDestInfo, noParams,
                               "select count(*) from " + DestTableName() +
                                   (strCondition.empty() ? std::string() : " where " + strCondition),
                               strError);
    if (nRows < 0 || static_cast<size_t>(nRows) > kSnapshotMaxRows) return snapshot.Drop();
    snapshot.Reserve(static_cast<size_t>(nRows));
    bool bWhole = OpenScan(strSelect, noParams, strError) != SQL_ERROR;
    // A result without the server's cursor would be held whole.
    if (pDestInfo->traits.bServerCursorScan && !bScanCursor) bWhole = false;
    while (bWhole) {
        if (PumpAndCheckStop()) {
            bWhole = false;
            break;
        }
        const int rc = FetchScanRow(strError);
        if (rc == SQL_NO_DATA) break;
        // A read that cannot go on has no handle left.
        if ((rc == SQL_SUCCESS && !AddSnapshotRow()) || !hDestSelect) bWhole = false;
    }
    CloseScan();
    hDestSelect.Free();
    if (!bWhole) return snapshot.Drop();
    FinishSnapshot();
}

// FULL's deletion scan looks every destination row up in the source by its
// key, and compares what it finds only to warn about values that do not
// convert. Where the source's key is a single column of whole numbers, "k=?"
// finds a row exactly when the number is among the source's keys; where in
// addition no value of a found row can fail to convert, the keys alone
// decide: they are read once, and a row whose key is among them stays
// without a lookup.
bool CKoldar::SourceKeysAreWholeNumbers() {
    const _FLD_INFO* pKey = nullptr;
    for (const _FLD_INFO& col : arrSourceColumns) {
        if (col.nFlag != FLAG_KEY) continue;
        if (pKey) return false;
        pKey = &col;
    }
    if (!pKey || !IsIntegerSqlType(pKey->nType)) return false;
    if (pSourceInfo->traits.bStrictTypes) return true;
    if (!pSourceInfo->traits.bLooseTypes || !SelectReadsTablesOnly(pJob->strSource)) return false;
    // SQLite keeps whatever it is given, also in an integer column: every
    // key of the source must be stored as a whole number.
    std::string strError;
    std::vector<_FLD_INFO> noParams;
    const std::string strCount = "select count(*) from (" + pJob->strSource + ") koldar_q where not (" +
                                 StoredAsInteger(pSourceInfo->traits,
                                                 "koldar_q." + QuotedName(pKey->strColumn, pSourceInfo->traits.strQuote,
                                                                          pSourceInfo->traits.arrReserved),
                                                 true) +
                                 ")";
    return RunCount(pSourceInfo, noParams, strCount, strError) == 0;
}

// True when the comparison of a found source row can give no warning: every
// compared column takes a source column of its own kind (a text into a text,
// a number into the same number type ...), or a literal or parameter that
// converts.
bool CKoldar::ComparisonCannotFail() {
    std::string strError;
    for (_FLD_INFO& col : arrDestColumns) {
        if (!IsCompared(col)) continue;
        CDataValue v;
        v.PrepareForSqlType(col.nType, col.nSize, true);
        if (col.nRefKind == REF_LITERAL || col.nRefKind == REF_PARAMETER) {
            if (!NewValueOf(col, v, strError)) return false;
            continue;
        }
        if (col.nRefKind != REF_SOURCE) return false;
        const _FLD_INFO* pSource = ReferencedColumn(col);
        if (!pSource || v.type == 0 || v.type == SQL_C_BINARY) return false;
        const bool bIntoText = v.type == SQL_C_CHAR && !v.isDecimal;  // a text takes any text
        if (bIntoText ? pSource->value.type != SQL_C_CHAR : v.type == SQL_C_CHAR || pSource->value.type != v.type)
            return false;
    }
    return true;
}

void CKoldar::ReadSourceKeys() {
    snapshot.DropSourceKeys();
    snapshot.nKept = 0;
    // One key, no parameters in the job's select: the lookup is "k=?" alone.
    if (arrSourceParams.size() != 1 || !IsIntegerSqlType(arrSourceParams[0].nType)) return;
    // The source runs a second time here: only where reading it changes
    // nothing.
    if (!SelectReadsTablesOnly(pJob->strSource)) return;
    if (!SourceKeysAreWholeNumbers() || !ComparisonCannotFail()) return;
    std::string strKey;
    for (const _FLD_INFO& col : arrSourceColumns)
        if (col.nFlag == FLAG_KEY) strKey = col.strColumn;
    const std::string strSelect = "select koldar_q." + strKey + " from (" + pJob->strSource + ") koldar_q";
    std::vector<int64_t>& keys = snapshot.arrSourceKeys;
    CStmtHandle h;
    SQLBIGINT nKey = 0;
    SQLLEN nInd = 0;
    std::string strDriverSql = strSelect, strIgnored;
    bool bWhole = h.Allocate(pSourceInfo->hdbc) && SqlForDriver(h.Get(), strDriverSql, strIgnored) &&
                  SQL_SUCCEEDED(SQLExecDirect(h.Get(), Sql(strDriverSql), SQL_NTS)) &&
                  SQL_SUCCEEDED(SQLBindCol(h.Get(), 1, SQL_C_SBIGINT, &nKey, sizeof nKey, &nInd));
    while (bWhole) {
        const SQLRETURN rc = SQLFetch(h.Get());
        if (rc == SQL_NO_DATA) break;
        // Only whole reads: a warning may be a number cut to fit.
        if (rc != SQL_SUCCESS || keys.size() >= kSnapshotMaxRows) bWhole = false;
        else if (nInd != SQL_NULL_DATA) keys.push_back(static_cast<int64_t>(nKey));
    }
    if (!bWhole) return snapshot.DropSourceKeys();
    std::sort(keys.begin(), keys.end());
}

// The current source row (its lookup key evaluated into `key`): true when
// the snapshot shows its destination row holding every value the row would
// write. The values are made as the comparison makes them; one that cannot
// be made sends the row the usual way, where its warning comes.
bool CKoldar::SnapshotSaysEqual(const CDataValue& key) {
    if (!snapshot.Knows(key)) return false;
    if (arrCompareValues.size() != arrDestColumns.size()) arrCompareValues.resize(arrDestColumns.size());
    strSnapshotBytes.clear();
    std::string strError;
    for (size_t i = 0; i < arrDestColumns.size(); ++i) {
        _FLD_INFO& col = arrDestColumns[i];
        if (!IsCompared(col)) continue;
        CDataValue& v = arrCompareValues[i];
        if (!NewValueOf(col, v, strError) || !v.AppendIdentity(strSnapshotBytes)) return false;
    }
    return snapshot.Matches(key, strSnapshotBytes);
}

// ---- the snapshot itself ----

void CSnapshot::Begin() {
    Drop();
    nHits = 0;
}

void CSnapshot::NewKey() {
    std::random_device random;
    for (uint64_t& part : seed) part = (static_cast<uint64_t>(random()) << 32) ^ random();
}

bool CSnapshot::Reserve(size_t nRows) {
    if (nRows > kSnapshotMaxRows) return false;
    arrEntries.reserve(nRows);
    return true;
}

bool CSnapshot::Add(const CDataValue& key, const std::string* pIdentity) {
    if (arrEntries.size() >= kSnapshotMaxRows) return false;
    Entry entry;
    if (!IntegerKey(key, entry.nKey)) return true;  // no lookup finds it
    if (pIdentity) SipHash128(seed, *pIdentity, entry.hash);
    else arrUnhashed.push_back(entry.nKey);
    arrEntries.push_back(entry);
    return true;
}

void CSnapshot::Finish() {
    std::sort(arrEntries.begin(), arrEntries.end(), [](const Entry& a, const Entry& b) { return a.nKey < b.nKey; });
    arrStale.assign(arrEntries.size(), 0);
    // A key held by two rows, or by a row whose values cannot be hashed,
    // tells nothing.
    for (size_t k = 1; k < arrEntries.size(); ++k)
        if (arrEntries[k].nKey == arrEntries[k - 1].nKey) arrStale[k] = arrStale[k - 1] = 1;
    for (int64_t nKey : arrUnhashed) ForgetNumber(nKey);
    arrUnhashed.clear();
    arrUnhashed.shrink_to_fit();
    bReady = true;
}

void CSnapshot::Drop() {
    bReady = false;
    arrUnhashed.clear();
    arrEntries.clear();
    arrEntries.shrink_to_fit();
    arrStale.clear();
    arrStale.shrink_to_fit();
}

const CSnapshot::Entry* CSnapshot::Find(int64_t nKey) const {
    auto it = std::lower_bound(arrEntries.begin(), arrEntries.end(), nKey,
                               [](const Entry& a, int64_t n) { return a.nKey < n; });
    if (it == arrEntries.end() || it->nKey != nKey || arrStale[static_cast<size_t>(it - arrEntries.begin())])
        return nullptr;
    return &*it;
}

bool CSnapshot::Knows(const CDataValue& key) const {
    int64_t nKey = 0;
    return bReady && !arrEntries.empty() && IntegerKey(key, nKey) && Find(nKey);
}

bool CSnapshot::Matches(const CDataValue& key, std::string_view identity) {
    int64_t nKey = 0;
    if (!bReady || !IntegerKey(key, nKey)) return false;
    const Entry* pEntry = Find(nKey);
    if (!pEntry) return false;
    uint64_t hash[2];
    SipHash128(seed, identity, hash);
    if (hash[0] != pEntry->hash[0] || hash[1] != pEntry->hash[1]) return false;
    ++nHits;
    return true;
}

void CSnapshot::ForgetNumber(int64_t nKey) {
    auto it = std::lower_bound(arrEntries.begin(), arrEntries.end(), nKey,
                               [](const Entry& a, int64_t n) { return a.nKey < n; });
    for (; it != arrEntries.end() && it->nKey == nKey; ++it) arrStale[static_cast<size_t>(it - arrEntries.begin())] = 1;
}

void CSnapshot::Forget(const CDataValue& key) {
    int64_t nKey = 0;
    if (bReady && !arrEntries.empty() && IntegerKey(key, nKey)) ForgetNumber(nKey);
}

bool CSnapshot::SourceHasKey(const CDataValue& key) const {
    int64_t nKey = 0;
    return !arrSourceKeys.empty() && IntegerKey(key, nKey) &&
           std::binary_search(arrSourceKeys.begin(), arrSourceKeys.end(), nKey);
}

void CSnapshot::DropSourceKeys() {
    arrSourceKeys.clear();
    arrSourceKeys.shrink_to_fit();
}

}  // namespace koldar
