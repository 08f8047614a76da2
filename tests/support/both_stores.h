#pragma once

#include <QCoreApplication>
#include <QTest>

namespace vornix::test {

// Whether the in-memory secure store of the running pass answers on a later turn of the
// event loop (as the platform keychain does) or at once.
inline bool laterSecureStore = false;

// Runs every test of `test` twice: with a store that answers at once, then with one that
// answers later. Races between concurrent callers only show with the second.
inline int runOnBothStores(QObject& test, int argc, char** argv)
{
    laterSecureStore = false;
    int failed = QTest::qExec(&test, argc, argv);
    laterSecureStore = true;
    failed += QTest::qExec(&test, argc, argv);
    return failed;
}

}

// A main for a test object whose fixtures build their store with `laterSecureStore`.
#define VORNIX_TEST_ON_BOTH_STORES(TestObject)                         \
    int main(int argc, char** argv)                                    \
    {                                                                  \
        QCoreApplication app(argc, argv);                              \
        TestObject test;                                               \
        return vornix::test::runOnBothStores(test, argc, argv);        \
    }
