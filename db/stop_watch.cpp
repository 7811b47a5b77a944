#include "db/stop_watch.h"

#include <sqlext.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

namespace koldar {
namespace {

struct Running {
    SQLHSTMT hstmt;
    bool bCancelled;
};

std::mutex g_mutex;
std::vector<Running> g_arrRunning;  // under g_mutex
std::atomic<bool> g_bWatching{false};
std::atomic<bool> g_bStopSeen{false};

constexpr auto kPollInterval = std::chrono::milliseconds(50);

// Cancels every registered statement not cancelled yet. Under g_mutex, so
// that no handle is freed while SQLCancel works on it: its owner waits in
// ~CRunningStatement.
void CancelRunning() {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (Running& r : g_arrRunning) {
        if (r.bCancelled) continue;
        r.bCancelled = true;
        SQLCancel(r.hstmt);
    }
}

}  // namespace

CStopWatch::CStopWatch(std::function<bool()> fnStopAsked) : m_fnStopAsked(std::move(fnStopAsked)) {
    g_bStopSeen = false;
    g_bWatching = true;
    m_thread = std::thread([this] { Watch(); });
}

CStopWatch::~CStopWatch() {
    m_bEnd = true;
    if (m_thread.joinable()) m_thread.join();
    g_bWatching = false;
    g_bStopSeen = false;
}

void CStopWatch::Watch() {
    while (!m_bEnd) {
        if (!g_bStopSeen && m_fnStopAsked && m_fnStopAsked()) g_bStopSeen = true;
        if (g_bStopSeen) CancelRunning();
        std::this_thread::sleep_for(kPollInterval);
    }
}

bool StopSeen() { return g_bWatching && g_bStopSeen; }

CRunningStatement::CRunningStatement(SQLHSTMT hstmt) : m_hstmt(hstmt) {
    if (!g_bWatching || hstmt == SQL_NULL_HSTMT) return;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_arrRunning.push_back(Running{hstmt, false});
    m_bRegistered = true;
}

CRunningStatement::~CRunningStatement() {
    if (!m_bRegistered) return;
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = std::find_if(g_arrRunning.begin(), g_arrRunning.end(),
                           [this](const Running& r) { return r.hstmt == m_hstmt; });
    if (it != g_arrRunning.end()) g_arrRunning.erase(it);
}

}  // namespace koldar
