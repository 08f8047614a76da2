// Secrets in the Credential Manager: one generic credential per key.
#include "win32/credential_store.h"

#include <windows.h>
#include <wincred.h>

#include <gtest/gtest.h>

namespace {

using vornix::platform::win32::CredentialStore;

// Each test starts and ends with device_secret removed, so a value from one test, or from an
// earlier run, cannot leak into another.
class Credentials : public testing::Test {
protected:
    void SetUp() override { store.remove("device_secret"); }
    void TearDown() override { store.remove("device_secret"); }
    CredentialStore store;
};

TEST_F(Credentials, writesUnderThePrefixedTargetAndReadsBack)
{
    // The length 17 keeps the embedded zero byte and the two non-ASCII bytes, so the store must
    // treat the value as raw bytes, not as a C string.
    const std::string value("s\xc3\xa9" "cret\0with zero", 17);
    ASSERT_TRUE(store.write("device_secret", value));
    PCREDENTIALW raw = nullptr;
    // The credential is read straight through the system API, as a generic credential whose target
    // is the key with the default prefix in front.
    ASSERT_TRUE(CredReadW(L"vornix.device_secret", CRED_TYPE_GENERIC, 0, &raw));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw->CredentialBlob), raw->CredentialBlobSize), value);
    CredFree(raw);
    std::string read;
    EXPECT_EQ(store.read("device_secret", read), CredentialStore::Status::Ok);
    EXPECT_EQ(read, value);
}

TEST_F(Credentials, absentKeysReadAsAbsentAndRemoveCleanly)
{
    std::string read = "unchanged";
    EXPECT_EQ(store.read("device_secret", read), CredentialStore::Status::Absent);
    // An absent key leaves the output string untouched, and removing a key that is not there still
    // reports success.
    EXPECT_EQ(read, "unchanged");
    EXPECT_TRUE(store.remove("device_secret"));
}

TEST_F(Credentials, overwritesAndRemoves)
{
    ASSERT_TRUE(store.write("device_secret", "one"));
    ASSERT_TRUE(store.write("device_secret", "two"));
    std::string read;
    EXPECT_EQ(store.read("device_secret", read), CredentialStore::Status::Ok);
    EXPECT_EQ(read, "two");
    EXPECT_TRUE(store.remove("device_secret"));
    EXPECT_EQ(store.read("device_secret", read), CredentialStore::Status::Absent);
}

TEST_F(Credentials, aValueTooLargeFailsAndKeepsTheOldOne)
{
    ASSERT_TRUE(store.write("device_secret", "old"));
    // Exactly maxValueBytes is accepted and one byte more is refused; the read below shows that
    // the refused write left the previous value in place.
    EXPECT_TRUE(store.write("device_secret", std::string(CredentialStore::maxValueBytes, 'x')));
    EXPECT_FALSE(store.write("device_secret", std::string(CredentialStore::maxValueBytes + 1, 'y')));
    std::string read;
    EXPECT_EQ(store.read("device_secret", read), CredentialStore::Status::Ok);
    EXPECT_EQ(read, std::string(CredentialStore::maxValueBytes, 'x'));
}

TEST_F(Credentials, keysOfOtherPrefixesDoNotMeet)
{
    // A store built with another prefix looks up other targets, so the same key is absent to it.
    CredentialStore other("other.");
    ASSERT_TRUE(store.write("device_secret", "mine"));
    std::string read;
    EXPECT_EQ(other.read("device_secret", read), CredentialStore::Status::Absent);
}

}
