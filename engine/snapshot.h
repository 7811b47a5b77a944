// The view of the destination that lets the batches of REPLACE and FULL
// skip the lookups of unchanged rows (see snapshot.cpp). Not part of the
// engine's interface: CKoldar owns it and feeds it the rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "profile/model.h"

namespace koldar {

class CSnapshot {
public:
    // Forgets everything (the count of hits too).
    void Begin();
    // A new hash key, for a run that takes one.
    void NewKey();
    // Room for the rows of a table counted beforehand; false when there are
    // more than it holds.
    bool Reserve(size_t nRows);
    // A destination row by its key (not a whole number: no lookup can find
    // it, nothing is kept) and the identity of its compared values (null:
    // they cannot be hashed). False when the snapshot is full.
    bool Add(const CDataValue& key, const std::string* pIdentity);
    // Sorted; keys held twice or unhashed tell nothing. Ready afterwards.
    void Finish();
    void Drop();
    bool Ready() const { return bReady; }
    bool Empty() const { return arrEntries.empty(); }

    // True when the key's entry is there and not stale; then Matches
    // compares the identity of a source row's new values with it.
    bool Knows(const CDataValue& key) const;
    bool Matches(const CDataValue& key, std::string_view identity);
    // The key's entry tells nothing from now on (its row went the usual way).
    void Forget(const CDataValue& key);
    size_t Hits() const { return nHits; }

    // FULL's deletion scan: the keys of the source, sorted; empty when not read.
    std::vector<int64_t> arrSourceKeys;
    bool SourceHasKey(const CDataValue& key) const;
    void DropSourceKeys();
    size_t nKept = 0;  // destination rows the deletion scan kept by them

private:
    struct Entry {
        int64_t nKey = 0;
        uint64_t hash[2] = {0, 0};
    };
    const Entry* Find(int64_t nKey) const;
    void ForgetNumber(int64_t nKey);
    std::vector<Entry> arrEntries;  // sorted by key once finished
    // Per entry: 1 when it tells nothing (a duplicate key, values that
    // cannot be hashed, a row of the key went the usual way).
    std::vector<uint8_t> arrStale;
    std::vector<int64_t> arrUnhashed;  // keys of rows whose values cannot be hashed, while taking it
    uint64_t seed[2] = {0, 0};         // the hash's key, new for every run
    bool bReady = false;
    size_t nHits = 0;
};

// The number of a key value that is a whole number; false for NULL and
// every other type.
bool IntegerKey(const CDataValue& v, int64_t& n);

// SipHash-2-4 with its 128-bit output (the two 64-bit halves, in the order
// of the reference implementation's output bytes): the keyed hash of the
// values a row's comparison reads.
void SipHash128(const uint64_t (&key)[2], std::string_view data, uint64_t (&out)[2]);

}  // namespace koldar
