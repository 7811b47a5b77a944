#include "db/bulk_session.h"

#include "db/connect_info.h"
#include "db/maria_bulk.h"
#include "db/pg_copy.h"

namespace koldar {

std::shared_ptr<CBulkSession> MakeBulkSession(const _CONNECT_INFO& info, std::string strConnect) {
    if (info.traits.kind == DbmsKind::PostgreSQL) return std::make_shared<CPgBulkSession>(std::move(strConnect));
    // MariaDB's bulk execution; MySQL's servers have none.
    if (info.traits.kind == DbmsKind::MySQL &&
        (info.strDbmsName == "MariaDB" || info.strDbmsVer.find("MariaDB") != std::string::npos))
        return std::make_shared<CMariaBulkSession>(std::move(strConnect));
    return nullptr;
}

}  // namespace koldar
