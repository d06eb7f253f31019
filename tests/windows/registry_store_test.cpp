// The settings store on Windows: REG_SZ values under the key path in
// HKEY_LOCAL_MACHINE, and HKEY_CURRENT_USER when the machine key refuses a
// write. Each test has a key path of its own.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "host/platform/settings_store.h"
#include "tests/support/windows_support.h"

namespace korval::test {
namespace {

// These tests drive the store through its own calls and then look beneath it with registryText,
// which tells under which of the two roots a value really lies. The fixture builds keyPath from
// the running test's name and clears it under both roots before and after, so nothing left by an
// aborted run reaches the next. The helper read() folds the store's answer into one string.
// Denying writes to the machine key is the step that forces the fallback, so it comes after any
// machine value the test wants in place.
class RegistryStore : public ::testing::Test {
 protected:
  void SetUp() override {
    keyPath = std::string("Software\\KORVAL tests\\") +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + "\\";
    clear();
  }
  void TearDown() override { clear(); }
  void clear() {
    removeRegistryKey(HKEY_LOCAL_MACHINE, keyPath.c_str());
    removeRegistryKey(HKEY_CURRENT_USER, keyPath.c_str());
  }
  void makeMachineKeyReadOnly() { ASSERT_TRUE(denyMachineKeyWrites(keyPath.c_str())); }
  std::string read(SettingsStore& store) {
    char value[SettingsStore::kValueCapacity];
    // A failed read is wrapped, so a fallback text can't pass for a stored one. It also shows that
    // the fallback was put into the buffer.
    return store.readString("ContentPath", value, "default")
               ? value
               : "<failed:" + std::string(value) + ">";
  }
  std::string keyPath;
};

TEST_F(RegistryStore, WritesTheMachineKeyAndReadsItBack) {
  SettingsStore store(keyPath.c_str());
  EXPECT_EQ(read(store), "<failed:default>");
  ASSERT_TRUE(store.writeString("ContentPath", "C:\\Library\\"));
  EXPECT_EQ(registryText(HKEY_LOCAL_MACHINE, keyPath.c_str(), "ContentPath"), "C:\\Library\\");
  EXPECT_EQ(registryText(HKEY_CURRENT_USER, keyPath.c_str(), "ContentPath"), "<none>");
  EXPECT_EQ(read(store), "C:\\Library\\");
}

TEST_F(RegistryStore, AnUnwritableMachineKeySendsTheValueToTheUser) {
  SettingsStore store(keyPath.c_str());
  makeMachineKeyReadOnly();
  ASSERT_TRUE(store.writeString("ContentPath", "D:\\Mine\\"));
  EXPECT_EQ(registryText(HKEY_CURRENT_USER, keyPath.c_str(), "ContentPath"), "D:\\Mine\\");
  EXPECT_EQ(read(store), "D:\\Mine\\");
  EXPECT_EQ(registryText(HKEY_LOCAL_MACHINE, keyPath.c_str(), "ContentPath"), "<none>");
}

TEST_F(RegistryStore, TheUsersNewerValueWinsOverAnOlderMachineValue) {
  SettingsStore store(keyPath.c_str());
  ASSERT_TRUE(store.writeString("ContentPath", "C:\\Old\\"));
  makeMachineKeyReadOnly();
  ASSERT_TRUE(store.writeString("ContentPath", "D:\\New\\"));
  EXPECT_EQ(registryText(HKEY_LOCAL_MACHINE, keyPath.c_str(), "ContentPath"), "C:\\Old\\");
  // Both roots hold a value at this point, so this answer shows which one the store prefers.
  EXPECT_EQ(read(store), "D:\\New\\");
  // Once the machine key takes a write again, the user's copy goes.
  removeRegistryKey(HKEY_LOCAL_MACHINE, keyPath.c_str());
  ASSERT_TRUE(store.writeString("ContentPath", "E:\\Shared\\"));
  EXPECT_EQ(registryText(HKEY_CURRENT_USER, keyPath.c_str(), "ContentPath"), "<none>");
  EXPECT_EQ(read(store), "E:\\Shared\\");
}

TEST_F(RegistryStore, RefusesEmptyTextsLongValuesAndOtherTypes) {
  SettingsStore store(keyPath.c_str());
  ASSERT_TRUE(store.writeString("ContentPath", "C:\\Kept\\"));
  // The refusal must also leave the earlier value alone, which the next read checks.
  EXPECT_FALSE(store.writeString("ContentPath", ""));
  EXPECT_EQ(read(store), "C:\\Kept\\");

  // 258 characters is the longest text that reads back. One more is still accepted by the write,
  // and the read is what fails.
  const std::string longest(258, 'x');
  ASSERT_TRUE(store.writeString("ContentPath", longest.c_str()));
  EXPECT_EQ(read(store), longest);
  ASSERT_TRUE(store.writeString("ContentPath", (longest + "y").c_str()));
  EXPECT_EQ(read(store), "<failed:default>");

  HKEY key = nullptr;
  // The view flag belongs in the access mask, so that this raw handle reaches the same key the
  // store reads.
  ASSERT_EQ(
      RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_SET_VALUE | kSettingsView, &key),
      ERROR_SUCCESS);
  const DWORD number = 7;
  // This replaces the 259-character text under the same name, so the failed read below is due to
  // the type and no longer to the length.
  RegSetValueExA(key, "ContentPath", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                 sizeof(number));
  // Text stored without its terminating zero still reads as that text.
  RegSetValueExA(key, "Unterminated", 0, REG_SZ, reinterpret_cast<const BYTE*>("C:\\A"), 4);
  RegCloseKey(key);
  EXPECT_EQ(read(store), "<failed:default>");
  char value[SettingsStore::kValueCapacity];
  ASSERT_TRUE(store.readString("Unterminated", value, nullptr));
  EXPECT_STREQ(value, "C:\\A");
}

}  // namespace
}  // namespace korval::test
