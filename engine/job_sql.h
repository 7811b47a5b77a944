// The database layer as the engine uses it, and the engine's own helpers
// over it.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

#include "db/binding.h"
#include "db/builders.h"
#include "db/catalog.h"
#include "db/connect_info.h"
#include "db/diagnostics.h"
#include "db/field_lists.h"
#include "db/markers.h"
#include "profile/model.h"
#include "values/data_value.h"

namespace koldar {

class CKoldar;

// ---- the engine's helpers over the database layer (job_sql.cpp) ----

// The lists a job's references may name.
MarkerLists JobMarkerLists(const CKoldar& job);

// ConvertMarkers of a select in place, parameters into arrParams.
bool ConvertSelectMarkers(const _CONNECT_INFO& info, std::string& strSelect, std::vector<_FLD_INFO>& arrParams,
                          const CKoldar& job, std::string& strError);

// True when an update or delete the driver accepted (rc 0, 1 or 100)
// changed no row. For a reverse step that is a failure: the row it was to
// take back is not where it looked, and nothing was undone.
bool ChangedNoRow(SQLHSTMT h, int rc);

// Command tables.
int FindCommand(const std::vector<_CMD_INFO>& commands, int nEvent, const std::string& strColumn);
int HasCommand(const std::vector<_CMD_INFO>& commands, int nEvent);
int ReverseEvent(int nEvent);

}  // namespace koldar
