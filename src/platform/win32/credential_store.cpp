/*
 * Maps each key to a generic Windows credential named by the prefix plus the key, converted to
 * UTF-16. Values are stored and returned as raw bytes. Read and remove tell a not-found credential
 * apart from other failures.
 */
#include "credential_store.h"

#include "wide_text.h"

#include <windows.h>
#include <wincred.h>

namespace vornix::platform::win32 {

CredentialStore::CredentialStore(std::string prefix)
    : m_prefix(std::move(prefix))
{
}

std::wstring CredentialStore::targetName(std::string_view key) const
{
    std::string name = m_prefix;
    name.append(key);
    return toWide(name);
}

CredentialStore::Status CredentialStore::read(std::string_view key, std::string& value) const
{
    const std::wstring target = targetName(key);
    // An empty target name is treated as a failure rather than passed to the credential API.
    if (target.empty())
        return Status::Failed;
    PCREDENTIALW credential = nullptr;
    if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &credential))
        return GetLastError() == ERROR_NOT_FOUND ? Status::Absent : Status::Failed;
    value.assign(reinterpret_cast<const char*>(credential->CredentialBlob), credential->CredentialBlobSize);
    // The credential's buffer belongs to the API and is freed only after its bytes are copied.
    CredFree(credential);
    return Status::Ok;
}

bool CredentialStore::write(std::string_view key, std::string_view value)
{
    // Checked here: a refused write must never touch the stored value.
    if (value.size() > maxValueBytes)
        return false;
    std::wstring target = targetName(key);
    if (target.empty())
        return false;
    std::wstring user = L"vornix";
    CREDENTIALW credential = {};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target.data();
    credential.CredentialBlobSize = static_cast<DWORD>(value.size());
    credential.CredentialBlob = reinterpret_cast<LPBYTE>(const_cast<char*>(value.data()));
    // Local-machine persistence keeps the credential across logon sessions for this user.
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    credential.UserName = user.data();
    return CredWriteW(&credential, 0) != FALSE;
}

bool CredentialStore::remove(std::string_view key)
{
    const std::wstring target = targetName(key);
    if (target.empty())
        return false;
    if (CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0))
        return true;
    // A key that was never stored counts as removed.
    return GetLastError() == ERROR_NOT_FOUND;
}

}
