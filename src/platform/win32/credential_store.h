#pragma once
// Secure storage in the Windows Credential Manager: one generic credential per key, named
// "vornix." + key, holding the value's UTF-8 bytes. Credentials are encrypted for this user.
#include <optional>
#include <string>
#include <string_view>

namespace vornix::platform::win32 {

class CredentialStore {
public:
    enum class Status { Ok, Absent, Failed };

    // The largest value a generic credential holds.
    static constexpr size_t maxValueBytes = 5 * 512;

    explicit CredentialStore(std::string prefix = "vornix.");

    // Absent for a key that has no credential; Failed when the store could not be read.
    Status read(std::string_view key, std::string& value) const;
    // False when the store refused it (a value over maxValueBytes among others); the old
    // value then stays.
    bool write(std::string_view key, std::string_view value);
    // Removing an absent key succeeds.
    bool remove(std::string_view key);

    std::wstring targetName(std::string_view key) const;

private:
    std::string m_prefix;
};

}
