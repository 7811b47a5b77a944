// Per-value operations of the row loop: Convert (filling statement
// parameters), Differs (the row comparison) and ToText (messages and logs),
// for the common column types.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "values/data_value.h"

namespace koldar {
namespace {

// The common kinds of column, each with a typical value.
enum Kind { kInteger, kBigint, kDouble, kWideNumeric, kVarchar, kTimestamp, kKindCount };

const char* KindName(int k) {
    static const char* names[] = {"integer", "bigint", "double", "numeric(30)", "varchar(40)", "timestamp"};
    return names[k];
}

CDataValue MakeValue(int kind) {
    CDataValue v;
    switch (kind) {
        case kInteger: v.PrepareForSqlType(SQL_INTEGER, 0, true), v.SetLong(123456); break;
        case kBigint: v.PrepareForSqlType(SQL_BIGINT, 0, true), v.SetBigint(9000000000LL); break;
        case kDouble: v.PrepareForSqlType(SQL_DOUBLE, 0, true), v.SetDouble(12345.678); break;
        case kWideNumeric: v.PrepareForSqlType(SQL_NUMERIC, 30, true), v.StoreText("12345678901234567890.12"); break;
        case kVarchar: v.PrepareForSqlType(SQL_VARCHAR, 40, true), v.StoreText("Some customer name, 25 ch"); break;
        case kTimestamp:
            v.PrepareForSqlType(SQL_TIMESTAMP, 0, true);
            v.SetTimestamp(TIMESTAMP_STRUCT{2011, 3, 5, 14, 7, 9, 0});
            break;
    }
    return v;
}

// A value of the same kind into a prepared receiver of that kind.
void BM_ConvertSameType(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    CDataValue source = MakeValue(kind), receiver = MakeValue(kind);
    state.SetLabel(KindName(kind));
    for (auto _ : state) {
        benchmark::DoNotOptimize(receiver.Convert(source));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ConvertSameType)->DenseRange(0, kKindCount - 1);

// Text parameters into typed columns, the usual profile-parameter path.
void BM_ConvertFromText(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    CDataValue receiver = MakeValue(kind), source;
    source.SetText(MakeValue(kind).ToText().c_str());
    state.SetLabel(KindName(kind));
    for (auto _ : state) {
        benchmark::DoNotOptimize(receiver.Convert(source));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ConvertFromText)->DenseRange(0, kKindCount - 1);

void BM_Differs(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    CDataValue a = MakeValue(kind), b = MakeValue(kind);
    state.SetLabel(KindName(kind));
    for (auto _ : state) benchmark::DoNotOptimize(a.Differs(b));
}
BENCHMARK(BM_Differs)->DenseRange(0, kKindCount - 1);

void BM_ToText(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    CDataValue v = MakeValue(kind);
    std::string text;
    text.reserve(64);
    state.SetLabel(KindName(kind));
    for (auto _ : state) {
        v.ToText(text);
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_ToText)->DenseRange(0, kKindCount - 1);

// One row of ten columns: convert every source column into its parameter and
// compare it with the destination column, as the REPLACE process does.
void BM_RowConvertAndCompare(benchmark::State& state) {
    const int kinds[] = {kInteger,   kBigint,  kDouble,  kWideNumeric, kVarchar,
                         kTimestamp, kVarchar, kInteger, kDouble,      kTimestamp};
    std::vector<CDataValue> source, params, dest;
    for (int k : kinds) {
        source.push_back(MakeValue(k));
        params.push_back(MakeValue(k));
        dest.push_back(MakeValue(k));
    }
    for (auto _ : state) {
        int nChanged = 0;
        for (size_t i = 0; i < source.size(); ++i) {
            params[i].Convert(source[i]);
            nChanged += params[i].Differs(dest[i]) ? 1 : 0;
        }
        benchmark::DoNotOptimize(nChanged);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RowConvertAndCompare);

}  // namespace
}  // namespace koldar
