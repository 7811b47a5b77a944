// The settings store: keys of named text and 32-bit integer values, kept in
// one text file per root (see reg_document.h for the form).
//
//   HKEY_LOCAL_MACHINE  the machine-wide file: $KOLDAR_CONFIG when set, else
//                       /etc/koldar/koldar.conf; options, profile list,
//                       window positions.
//   HKEY_CURRENT_USER   the per-user file: $KOLDAR_USER_CONFIG when set, else
//                       $XDG_CONFIG_HOME/koldar/koldar.conf, else
//                       ~/.config/koldar/koldar.conf; toolbar layouts.
//
// Reads never create anything and never fail loudly: a missing file, key or
// value, a value of the other kind and a text longer than 255 bytes all give
// the default. A user who may not write the machine-wide file keeps the
// machine-wide keys in the per-user file (RegWriteFilePath). Every write is
// one locked read-modify-write of the whole file,
// written to a temporary file in the same directory and renamed over the old
// one, so writers in several processes never lose each other's values and a
// crash in the middle leaves the old file whole. Failed writes return false;
// the first is reported (SetStoreFailureHandler).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/reg_document.h"

namespace koldar {

enum HKEY_ROOT : int { HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER };

// Longest text a read gives back; longer texts count as missing.
constexpr size_t kRegMaxText = 255;

// Name of the root as it heads the key paths of the file.
const char* RegRootName(HKEY_ROOT root);

// File of the root, from the environment at the time of the call.
std::string RegFilePath(HKEY_ROOT root);

// The file a write of the root goes to. KOLDAR_CONFIG, when set, is the one
// file of the machine-wide keys, read and written. Otherwise they go to the
// machine-wide file where this process may write it (or create it), and else
// to the user's own file (the per-user file), whose machine-wide keys then
// win over the machine-wide file's when read; its first such write copies
// the machine-wide keys over.
std::string RegWriteFilePath(HKEY_ROOT root);

// The machine-wide file when KOLDAR_CONFIG is not set (tests change it).
void SetDefaultMachineStore(const std::string& path);

// Told, once per process (and per call of SetStoreFailureHandler), the first
// write that could not reach its file, with a message naming the file. Without
// a handler the message goes to standard error.
using StoreFailureFn = std::function<void(const std::string& strText)>;
void SetStoreFailureHandler(StoreFailureFn onFailure);

// A snapshot of one key taken by Open; later reads look at the snapshot only,
// so a group of values (the options, the profile list) is read consistently.
class CRegKey {
public:
    // False when the key (or the file) does not exist; the reads then give
    // their defaults.
    bool Open(HKEY_ROOT root, std::string_view strKey);
    bool IsOpen() const { return m_bOpen; }

    bool ReadString(std::string_view strName, std::string& strOut,
                    const std::optional<std::string>& strDefault = std::nullopt) const;
    bool ReadDword(std::string_view strName, uint32_t& nOut, uint32_t nDefault) const;
    // Signed read for window coordinates: the stored double word is taken as a
    // two's-complement 32-bit integer, so negative positions come back negative.
    bool ReadDword(std::string_view strName, int32_t& nOut, int32_t nDefault) const;

    // The snapshot, or null when the key does not exist.
    const _REG_KEY* Data() const { return m_bOpen ? &m_key : nullptr; }

private:
    bool m_bOpen = false;
    _REG_KEY m_key;
};

// On success `strOut` receives the stored text; otherwise the default, or it
// is left as it was when no default is given.
bool ReadRegString(HKEY_ROOT root, std::string_view strKey, std::string_view strName, std::string& strOut,
                   const std::optional<std::string>& strDefault = std::nullopt);
bool ReadRegDword(HKEY_ROOT root, std::string_view strKey, std::string_view strName, uint32_t& nOut, uint32_t nDefault);
bool ReadRegDword(HKEY_ROOT root, std::string_view strKey, std::string_view strName, int32_t& nOut, int32_t nDefault);

// Writing creates the key (and the file and its directory) when missing.
bool WriteRegString(HKEY_ROOT root, std::string_view strKey, std::string_view strName, std::string_view strText);
bool WriteRegDword(HKEY_ROOT root, std::string_view strKey, std::string_view strName, uint32_t nValue);
bool WriteRegDword(HKEY_ROOT root, std::string_view strKey, std::string_view strName, int32_t nValue);

// Removes a key with every key below it. True also when there was none.
bool DeleteRegKey(HKEY_ROOT root, std::string_view strKey);

// One change of a batch.
struct _REG_WRITE {
    enum Op { DeleteKey, SetString, SetDword } nOp = SetString;
    std::string strKey;
    std::string strName;
    std::string strText;
    uint32_t nDword = 0;
};

// Applies all changes, in order, as one atomic write.
bool WriteRegBatch(HKEY_ROOT root, const std::vector<_REG_WRITE>& arrChanges);

// Locked read-modify-write of the root's file: `edit` receives the current
// document and returns whether it changed it; the file is rewritten only then.
// Key paths in the document carry the root name (see RegKeyPath).
bool UpdateRegFile(HKEY_ROOT root, const std::function<bool(_REG_DOCUMENT&)>& edit);

// Full path of a key in the document of its root.
std::string RegKeyPath(HKEY_ROOT root, std::string_view strKey);

// Read helpers on a key of a document, with the semantics of CRegKey.
bool ReadKeyString(const _REG_KEY* pKey, std::string_view strName, std::string& strOut,
                   const std::optional<std::string>& strDefault = std::nullopt);
bool ReadKeyDword(const _REG_KEY* pKey, std::string_view strName, uint32_t& nOut, uint32_t nDefault);

}  // namespace koldar
