// Job preparation and the life of the job object: everything that can be
// done before the first row is read. Preparation reads the catalog and, for
// process CREATE, drops and creates the destination table; it changes no row.
#include <string>
#include <utility>

#include "db/connect_info.h"
#include "db/field_lists.h"
#include "db/identifiers.h"
#include "engine/job_links.h"
#include "engine/job_sql.h"
#include "engine/koldar.h"
#include "engine/koldar_internal.h"
#include "errors/errors.h"
#include "profile/commands.h"
#include "profile/field_map.h"
#include "runio/run_context.h"

namespace koldar {

CKoldar::CKoldar(int32_t nKind, _CONNECT_INFO* pSource, _CONNECT_INFO* pDest, _KOLDAR_INFO* pJobInfo,
                 std::vector<_FLD_INFO>* pParams, RunContext* pRunContext)
    : nProfileKind(nKind), pSourceInfo(pSource), pDestInfo(pDest), pJob(pJobInfo), pParameters(pParams),
      pContext(pRunContext) {
    pWarnings = &nDummyWarnings;
    pErrors = &nDummyErrors;
}

CKoldar::~CKoldar() {
    // A batch still in flight is settled before anything it reports to goes.
    AbandonBatchAhead();
    for (CStmtHandle* h : {&hSourceSelect, &hDestSelect, &hInsert, &hUpdate, &hDelete, &hSubSourceSelect,
                           &hSubDestSelect, &hSubInsert, &hSubUpdate, &hSubDelete})
        h->Free();
    ReleaseWorkArrays();
    if (bProgressShown && Ui()) Ui()->DestroyProgress();
}

void CKoldar::ReleaseWorkArrays() {
    for (auto* list : {&arrMessageParams,    &arrSourceParams,      &arrSourceColumns,      &arrSubSourceKeyParams,
                       &arrSubSourceParams,  &arrSubSourceColumns,  &arrDestParams,         &arrDestColumns,
                       &arrSubDestKeyParams, &arrSubDestScanParams, &arrSubDestColumns,     &arrInsertParams,
                       &arrUpdateParams,     &arrDeleteParams,      &arrSubInsertParams,    &arrSubUpdateParams,
                       &arrSubDeleteParams,  &arrBatchLookupParams, &arrBatchLookupColumns, &insertBlock.arrParams,
                       &spareBlock.arrParams})
        std::vector<_FLD_INFO>().swap(*list);
    arrDeleteRows.clear();
    arrDeleteRows.shrink_to_fit();
    arrDeleteColumns.clear();
    std::vector<BatchRow>().swap(arrBatch);
    std::vector<BatchRow>().swap(arrSpareRows);
    nBatchUsed = 0;
    ClearRowList(arrSubRows);
    // The commands' handles go first, then their texts and parameter lists.
    mapCommandHandles.clear();
    std::vector<_CMD_INFO>().swap(arrCommands);
    std::vector<_CMD_INFO>().swap(arrSubCommands);
}

std::string CKoldar::DestOwner() const { return pJob->strOwner.empty() ? pDestInfo->strUserName : pJob->strOwner; }

std::string CKoldar::DestName(const std::string& strColumn) const {
    return QuotedName(strColumn, pDestInfo->traits.strQuote, pDestInfo->traits.arrReserved,
                      pDestInfo->traits.bQuoteCapitals);
}

std::string CKoldar::DestTableName() const {
    return QuotedTableName(strDestTable, pDestInfo->traits.strQuote, pDestInfo->traits.arrReserved,
                           pDestInfo->traits.bQuoteCapitals);
}

// A connection that names its texts' set (TextCharset) has them converted
// already: ConvertText on top converts them a second time.
std::string CKoldar::CharsetWarning() const {
    if (pJob->nConvertText != CONVERT_OEMTOANSI && pJob->nConvertText != CONVERT_ANSITOOEM) return {};
    std::string strSides;
    for (const auto& [pInfo, szSide] : {std::pair{pSourceInfo, "источника"}, std::pair{pDestInfo, "приемника"}}) {
        if (pInfo->charset.IsUtf8()) continue;
        if (!strSides.empty()) strSides += ", ";
        strSides += std::string(szSide) + " TextCharset=" + pInfo->charset.Name();
    }
    if (strSides.empty()) return {};
    return pJob->strJobName + ": соединение " + strSides + " и ConvertText(" +
           (pJob->nConvertText == CONVERT_OEMTOANSI ? "OEMTOANSI" : "ANSITOOEM") +
           ") вместе перекодируют тексты дважды. Набор символов текстов указывается в TextCharset соединения, "
           "ConvertText при этом не нужен.";
}

bool CKoldar::Prepare(std::string& strError) {
    strError.clear();
    bReady = 0;
    if (!pSourceInfo || !pDestInfo || !pJob || pSourceInfo->hdbc == SQL_NULL_HDBC || pDestInfo->hdbc == SQL_NULL_HDBC)
        return false;
    auto fail = [&](int nCode) {
        SetError(strError, nCode);
        return false;
    };

    strCharsetWarning = CharsetWarning();
    bHasMessageLine = !pJob->strMessage.empty();
    bManualCommit = pDestInfo->nTxnCapable == SQL_TC_DDL_COMMIT;
    bFindDestRow = pJob->nProcess == PROCESS_REPLACE || pJob->nProcess == PROCESS_FULL;
    bFindSubRow = pJob->nSubProcess == PROCESS_REPLACE || pJob->nSubProcess == PROCESS_FULL;

    if (!DescribeQuery(*pSourceInfo, pJob->strSource, JobMarkerLists(*this), arrSourceColumns, strError))
        return fail(kErrSourceSelect);

    bool bNeedSourceKeys = (pJob->nProcess == PROCESS_CREATE &&
                            (pJob->nSchema == SCHEMA_COPY || pJob->nSchema == SCHEMA_COMPLEX)) ||
                           pJob->nProcess == PROCESS_FULL;
    if (bNeedSourceKeys) {
        if (!FindMainTable(pJob->strSource, strSourceTable, strError)) return fail(kErrPrepareSourceTable);
        if (!FindKeyColumns(*pSourceInfo, arrSourceColumns, pSourceInfo->strUserName, strSourceTable, strError))
            return fail(kErrPrepareSourceTable);
    }

    if (!ParseFieldMap(pJob->strColumns, arrFieldMap)) {
        strError = GetErrorText(kErrFieldMapSyntax);
        return false;
    }

    std::string strTable = pJob->strTable;  // becomes the catalog's spelling
    bDestMissing = false;
    if (pJob->nProcess == PROCESS_CREATE) {
        // A dry run makes no table, nor a run whose start is yet to be
        // confirmed: the columns are those it would have.
        const bool bNoTable = IsDryRun() || bCreateTableLater;
        CreateTableTexts texts;
        if (bNoTable ? !BuildCreateTable(*pDestInfo, pJob->nSchema, arrFieldMap, arrSourceColumns, strTable,
                                         arrDestColumns, texts, strError)
                     : !CreateTable(*pDestInfo, pJob->nSchema, arrFieldMap, arrSourceColumns, strTable, arrDestColumns,
                                    strError))
            return fail(kErrCreateDestTable);
        bDestMissing = bNoTable;
        // The columns as the database made them (a timestamp's fraction
        // digits, a numeric's scale): values are fitted to and compared at
        // those, not at the source's.
        if (!bDestMissing &&
            !DescribeTable(*pDestInfo, pJob->nSchema, DestOwner(), strTable, arrFieldMap, arrDestColumns, strError))
            return fail(kErrPrepareDestTable);
    } else if (
        !DescribeTable(*pDestInfo, pJob->nSchema, DestOwner(), strTable, arrFieldMap, arrDestColumns, strError)) {
        // A dry run of a table that is not there yet: every row would go in,
        // into the columns the table would be created with (its key that of
        // the source's main table, when it has one).
        CreateTableTexts texts;
        std::string strMissing = pJob->strTable, strIgnored;
        if (IsDryRun() && !bNeedSourceKeys && FindMainTable(pJob->strSource, strSourceTable, strIgnored))
            FindKeyColumns(*pSourceInfo, arrSourceColumns, pSourceInfo->strUserName, strSourceTable, strIgnored);
        if (!IsDryRun() || strError != GetErrorText(kErrTableMissing, strTable) ||
            !BuildCreateTable(*pDestInfo, pJob->nSchema, arrFieldMap, arrSourceColumns, strMissing, arrDestColumns,
                              texts, strIgnored))
            return fail(kErrPrepareDestTable);
        strError.clear();
        bDestMissing = true;
    }
    strDestTable = bDestMissing ? pJob->strTable : strTable;
    if (!ResolveReferences(arrDestColumns, false, strError)) return fail(kErrPrepareDestTable);

    if (bFindDestRow &&
        !BuildSelect(arrDestColumns, strDestTable, std::string(), true, strDestKeySelect, strError, &pDestInfo->traits))
        return fail(kErrDestQuery);

    if (pJob->nProcess == PROCESS_FULL) {
        if (!LinkSourceKeysToDestination(arrSourceColumns, arrDestColumns, false, strError))
            return fail(kErrPrepareSourceTable);
        if (!BuildKeyFilter(arrSourceColumns, pJob->strSource, strSourceKeySelect, strError, &pSourceInfo->traits))
            return fail(kErrSourceQuery);
        if (!BuildSelect(arrDestColumns, strDestTable, pJob->strCondition, false, strDestScanSelect, strError,
                         &pDestInfo->traits))
            return fail(kErrDestSelect);
    }

    if (!ParseCommands(pJob->strTabCommands, arrCommands)) {
        strError = GetErrorText(kErrCommandsSyntax, pJob->strTabCommands);
        return false;
    }
    if (!PrepareCommandTable(arrCommands, false, false, strError)) return fail(kErrPrepareCommands);
    if (!MarkChangeCommandColumns(arrDestColumns, arrCommands, strError)) return false;

    bRowEvents = HasCommand(arrCommands, EVENT_ONINSERT) >= 0 || HasCommand(arrCommands, EVENT_ONUPDATE) >= 0 ||
                 HasCommand(arrCommands, EVENT_ONDELETE) >= 0 || pJob->nSchema == SCHEMA_COMPLEX;
    bHasOnChange = HasCommand(arrCommands, EVENT_ONCHANGE) >= 0;

    if (bHasMessageLine) {
        if (!ConvertMessageMarkers(pJob->strMessage, arrMessageParams, strError)) return fail(kErrPrepareMessageLine);
        if (!ResolveReferences(arrMessageParams, false, strError)) {
            SetError(strError, kErrReferences);
            return fail(kErrPrepareMessageLine);
        }
    }

    if (pJob->nSchema == SCHEMA_COMPLEX && !PrepareSubtable(strError)) return false;

    bReady = 1;
    return true;
}

}  // namespace koldar
