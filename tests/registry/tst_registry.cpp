#include "Hive.h"
#include "Registry.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <cstring>
#include <functional>
#include <grp.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace reg;

namespace {

const QString kEasy = QStringLiteral("Software\\Brellinwork\\Velotip\\Easy");

QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

std::unique_ptr<Hive> openHive(const QString& file, Hive::Mode mode = Hive::Mode::Existing) {
    std::unique_ptr<Hive> hive;
    if (Hive::Open(file, mode, hive) != ERROR_SUCCESS)
        return nullptr;
    return hive;
}

// Puts a value into the store as a hand edit would, bypassing the accessor's checks.
void plant(const QString& file, const QString& path, const QString& name, uint32_t type,
           const QByteArray& data) {
    auto hive = openHive(file, Hive::Mode::CreateIfMissing);
    QVERIFY(hive);
    Hive::Key key = 0;
    QCOMPARE(hive->CreateKey(Hive::Root(), path, key), ERROR_SUCCESS);
    QCOMPARE(hive->SetValue(key, name, type, data), ERROR_SUCCESS);
}

struct StoredValue {
    QString name;
    uint32_t type = REG_NONE;
    QByteArray data;
};

// Every value of a key, with the spelling it was stored under.
QList<StoredValue> storedValues(const QString& file, const QString& path) {
    QList<StoredValue> values;
    auto hive = openHive(file);
    Hive::Key key = 0;
    if (!hive || hive->OpenKey(Hive::Root(), path, key) != ERROR_SUCCESS)
        return values;
    StoredValue v;
    for (uint32_t i = 0; hive->EnumValue(key, i, v.name, v.type, v.data) == ERROR_SUCCESS; ++i)
        values << v;
    return values;
}

QString errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const ERegistryException& e) {
        return e.Message();
    }
    return {};
}

// Runs body in a child process that, when started as root, becomes "nobody": root passes
// every permission check, so only another user shows what a user without rights gets.
QString runAsUnprivileged(const std::function<QString()>& body) {
    int fds[2];
    if (pipe(fds) != 0)
        return QStringLiteral("!pipe");
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        QByteArray out;
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 ||
                               setuid(65534) != 0 || geteuid() == 0))
            out = "!cannot drop root";
        else
            out = body().toUtf8();
        const ssize_t written = write(fds[1], out.constData(), size_t(out.size()));
        _exit(written == out.size() ? 0 : 1);
    }
    close(fds[1]);
    QByteArray all;
    char buffer[512];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        all.append(buffer, n);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return QString::fromUtf8(all);
}

// --writer FILE BASE COUNT: writes BASE..BASE+COUNT-1 to Record, reading back after each write.
int runWriter(int argc, char** argv) {
    if (argc != 5)
        return 2;
    qputenv("VELOTIP_REGISTRY", argv[2]);
    const int base = std::atoi(argv[3]);
    const int count = std::atoi(argv[4]);
    auto written = [count](int v) {
        return (v >= 1000 && v < 1000 + count) || (v >= 2000 && v < 2000 + count);
    };
    try {
        for (int i = 0; i < count; ++i) {
            TRegistry registry;
            registry.SetRootKey(HKEY_LOCAL_MACHINE);
            registry.CreateKey(kEasy);
            registry.OpenKey(kEasy, true);
            registry.WriteInteger(QStringLiteral("Record"), base + i);
            registry.WriteString(QStringLiteral("Vname"), QString::number(base));
            const int seen = registry.ReadInteger(QStringLiteral("Record"));
            if (!written(seen)) {
                std::fprintf(stderr, "read %d, which nobody wrote\n", seen);
                return 1;
            }
        }
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
        return 1;
    }
    return 0;
}

} // namespace

class TestRegistry : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void byteForms_data();
    void byteForms();
    void reads_data();
    void reads();
    void noCurrentKey();
    void namesIgnoreCase();
    void paths();
    void readingCreatesNothing();
    void rootKeysUseSeparateFiles();
    void deleteTree_data();
    void deleteTree();
    void storeWithoutRights_data();
    void storeWithoutRights();
    void concurrentWriters();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString file_;
};

void TestRegistry::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    file_ = dir_->filePath(QStringLiteral("store/registry.sqlite3"));
    qputenv("VELOTIP_REGISTRY", file_.toLocal8Bit());
}

void TestRegistry::cleanup() {
    // Give back the rights a test took away, so the folder can be removed.
    QFile::setPermissions(dir_->filePath(QStringLiteral("store")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    dir_.reset();
    qunsetenv("VELOTIP_REGISTRY");
}

void TestRegistry::byteForms_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<uint>("type");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QVariant>("readBack");

    QTest::newRow("speed 312") << "Record" << QVariant(312) << uint(REG_DWORD) << hex("38010000")
                               << QVariant(312);
    QTest::newRow("speed -5") << "Record" << QVariant(-5) << uint(REG_DWORD) << hex("fbffffff")
                              << QVariant(-5);
    QTest::newRow("rate 2.5") << "RateError" << QVariant(2.5) << uint(REG_BINARY)
                              << hex("0000000000000440") << QVariant(2.5);
    QTest::newRow("rate 0") << "RateError" << QVariant(0.0) << uint(REG_BINARY)
                            << hex("0000000000000000") << QVariant(0.0);
    QTest::newRow("empty name") << "Vname" << QVariant(QString()) << uint(REG_SZ) << hex("00")
                                << QVariant(QString());
    QTest::newRow("accented name")
        << "Ename" << QVariant(QStringLiteral("Niccolò €")) << uint(REG_SZ)
        << QByteArray("Niccol\xf2 \x80\0", 10) << QVariant(QStringLiteral("Niccolò €"));
    QTest::newRow("outside Windows-1252")
        << "Vname" << QVariant(QStringLiteral("Łukasz")) << uint(REG_SZ)
        << QByteArray("?ukasz\0", 7) << QVariant(QStringLiteral("?ukasz"));
}

void TestRegistry::byteForms() {
    QFETCH(QString, name);
    QFETCH(QVariant, value);
    QFETCH(uint, type);
    QFETCH(QByteArray, bytes);
    QFETCH(QVariant, readBack);

    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    registry.CreateKey(kEasy);
    QVERIFY(registry.OpenKey(kEasy, true));
    QVariant read;
    switch (type) {
    case REG_DWORD:
        registry.WriteInteger(name, value.toInt());
        read = registry.ReadInteger(name);
        break;
    case REG_BINARY:
        registry.WriteFloat(name, value.toDouble());
        read = double(registry.ReadFloat(name));
        break;
    default:
        registry.WriteString(name, value.toString());
        read = registry.ReadString(name);
    }
    QCOMPARE(read, readBack);

    const auto values = storedValues(file_, kEasy);
    QCOMPARE(values.size(), 1);
    QCOMPARE(values[0].name, name);
    QCOMPARE(values[0].type, type);
    QCOMPARE(values[0].data, bytes);
}

void TestRegistry::reads_data() {
    QTest::addColumn<uint>("type");
    QTest::addColumn<QByteArray>("stored"); // a null array: no value at all
    QTest::addColumn<QString>("read");      // integer, real or text
    QTest::addColumn<QString>("name");      // the name passed to the read
    QTest::addColumn<QString>("expected");  // the value read, or the error's message

    auto row = [](const char* tag, uint type, const QByteArray& stored, const char* read,
                  const char* name, const char* expected) {
        QTest::newRow(tag) << type << stored << QString::fromLatin1(read)
                           << QString::fromLatin1(name) << QString::fromUtf8(expected);
    };
    const QByteArray missing;
    row("Record as 3-byte text", REG_SZ, QByteArray("ab\0", 3), "integer", "Record",
        "Invalid data type for 'Record'");
    row("Record as 6-byte text", REG_SZ, QByteArray("abcde\0", 6), "integer", "Record",
        "Failed to get data for 'Record'");
    row("Record as 4-byte binary", REG_BINARY, hex("38010000"), "integer", "Record",
        "Invalid data type for 'Record'");
    row("Record as 8-byte dword", REG_DWORD, hex("3801000000000000"), "integer", "Record",
        "Failed to get data for 'Record'");
    row("Record missing", REG_NONE, missing, "integer", "Record",
        "Failed to get data for 'Record'");
    row("record missing, name as passed", REG_NONE, missing, "integer", "rEcOrD",
        "Failed to get data for 'rEcOrD'");
    row("RateError as 4-byte binary", REG_BINARY, hex("00002040"), "real", "RateError",
        "Invalid data type for 'RateError'");
    row("RateError as dword", REG_DWORD, hex("02000000"), "real", "RateError",
        "Invalid data type for 'RateError'");
    row("RateError as 10-byte binary", REG_BINARY, hex("00000000000004400000"), "real", "RateError",
        "Failed to get data for 'RateError'");
    row("RateError missing", REG_NONE, missing, "real", "RateError",
        "Failed to get data for 'RateError'");
    row("VName as dword", REG_DWORD, hex("01000000"), "text", "VName",
        "Invalid data type for 'VName'");
    row("Vname missing", REG_NONE, missing, "text", "Vname", "");
    row("Vname of no bytes", REG_DWORD, QByteArray(""), "text", "Vname", "");
    row("Vname unexpanded", REG_EXPAND_SZ, QByteArray("%HOME%\0", 7), "text", "Vname", "%HOME%");
    row("Vname up to its NUL", REG_SZ, QByteArray("ab\0cd\0", 6), "text", "Vname", "ab");
    row("Vname without NUL", REG_SZ, QByteArray("abc"), "text", "Vname", "abc");
    row("Vname Windows-1252", REG_SZ, QByteArray("\x80\xe8\0", 3), "text", "Vname", "€è");
    row("short dword fills low bytes", REG_DWORD, hex("0102"), "integer", "Record", "513");
}

void TestRegistry::reads() {
    QFETCH(uint, type);
    QFETCH(QByteArray, stored);
    QFETCH(QString, read);
    QFETCH(QString, name);
    QFETCH(QString, expected);

    plant(file_, kEasy, QStringLiteral("Other"), REG_DWORD, hex("01000000"));
    if (!stored.isNull())
        plant(file_, kEasy, name, type, stored);

    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    QVERIFY(registry.OpenKey(kEasy, false));
    QString result;
    try {
        if (read == QLatin1String("integer"))
            result = QString::number(registry.ReadInteger(name));
        else if (read == QLatin1String("real"))
            result = QString::number(double(registry.ReadFloat(name)));
        else
            result = registry.ReadString(name);
    } catch (const ERegistryException& e) {
        result = e.Message();
    }
    QCOMPARE(result, expected);
}

void TestRegistry::noCurrentKey() {
    plant(file_, kEasy, QStringLiteral("Record"), REG_DWORD, hex("38010000"));
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    // A refused open leaves no current key, so the reads and writes fail with their own text.
    QVERIFY(!registry.OpenKey(QStringLiteral("Software\\Absent"), false));
    QVERIFY(!registry.HasCurrentKey());
    QCOMPARE(errorOf([&] { registry.ReadInteger(QStringLiteral("Record")); }),
             QStringLiteral("Failed to get data for 'Record'"));
    QCOMPARE(errorOf([&] { registry.WriteFloat(QStringLiteral("RateError"), 1.0); }),
             QStringLiteral("Failed to set data for 'RateError'"));
    QCOMPARE(errorOf([&] { registry.WriteString(QStringLiteral("Vname"), {}); }),
             QStringLiteral("Failed to set data for 'Vname'"));
    QCOMPARE(registry.ReadString(QStringLiteral("Vname")), QString());

    // Changing the root closes the key that was open.
    QVERIFY(registry.OpenKey(kEasy, false));
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    QVERIFY(!registry.HasCurrentKey());
}

void TestRegistry::namesIgnoreCase() {
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    registry.CreateKey(QStringLiteral("Software\\Brellinwork\\Velotip\\Easy"));
    QVERIFY(registry.OpenKey(QStringLiteral("SOFTWARE\\brellinwork\\VELOTIP\\easy"), true));
    registry.WriteString(QStringLiteral("Vname"), QStringLiteral("Anna"));
    QCOMPARE(registry.ReadString(QStringLiteral("VName")), QStringLiteral("Anna"));
    registry.WriteString(QStringLiteral("VNAME"), QStringLiteral("Bruno"));
    QCOMPARE(registry.ReadString(QStringLiteral("vname")), QStringLiteral("Bruno"));

    // One value and one key each, under the spelling of the write that created them.
    const auto values = storedValues(file_, kEasy);
    QCOMPARE(values.size(), 1);
    QCOMPARE(values[0].name, QStringLiteral("Vname"));
    QCOMPARE(values[0].data, QByteArray("Bruno\0", 6));
    auto hive = openHive(file_);
    QVERIFY(hive);
    Hive::Key velotip = 0;
    QCOMPARE(hive->OpenKey(Hive::Root(), QStringLiteral("software\\brellinwork\\velotip"), velotip),
             ERROR_SUCCESS);
    uint32_t subKeys = 0, longest = 0;
    QCOMPARE(hive->QueryInfoKey(velotip, subKeys, longest), ERROR_SUCCESS);
    QCOMPARE(subKeys, 1u);
    QString keyName;
    QCOMPARE(hive->EnumKey(velotip, 0, longest + 1, keyName), ERROR_SUCCESS);
    QCOMPARE(keyName, QStringLiteral("Easy"));
}

void TestRegistry::paths() {
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    QVERIFY(registry.OpenKey(QStringLiteral("Software"), true));
    // Relative to the current key now; a leading backslash starts from the root.
    QVERIFY(registry.OpenKey(QStringLiteral("Brellinwork"), true));
    QCOMPARE(registry.CurrentPath(), QStringLiteral("Software\\Brellinwork"));
    QVERIFY(registry.CreateKey(QStringLiteral("Velotip\\Hard")));
    QCOMPARE(registry.CurrentPath(), QStringLiteral("Software\\Brellinwork"));
    QVERIFY(registry.KeyExists(QStringLiteral("Velotip\\Hard")));
    QVERIFY(!registry.KeyExists(QStringLiteral("Software\\Brellinwork\\Velotip\\Hard")));
    QVERIFY(registry.KeyExists(QStringLiteral("\\Software\\Brellinwork\\Velotip\\Hard")));
    // A failed open keeps the current key.
    QVERIFY(!registry.OpenKey(QStringLiteral("Absent"), false));
    QCOMPARE(registry.CurrentPath(), QStringLiteral("Software\\Brellinwork"));
    registry.CloseKey();
    QVERIFY(registry.KeyExists(QStringLiteral("Software\\Brellinwork\\Velotip\\Hard")));
}

void TestRegistry::readingCreatesNothing() {
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    QVERIFY(!registry.KeyExists(kEasy));
    QVERIFY(!registry.OpenKey(kEasy, false));
    QVERIFY(!registry.DeleteKey(kEasy));
    QVERIFY(!QFileInfo::exists(QFileInfo(file_).path()));

    QVERIFY(registry.OpenKey(kEasy, true));
    QVERIFY(QFileInfo::exists(file_));
    QVERIFY(registry.KeyExists(QStringLiteral("\\Software\\Brellinwork")));
}

void TestRegistry::rootKeysUseSeparateFiles() {
    qputenv("XDG_DATA_HOME", dir_->filePath(QStringLiteral("home")).toLocal8Bit());
    {
        TRegistry user;
        QCOMPARE(user.RootKey(), HKEY_CURRENT_USER);
        QCOMPARE(user.Access(), 0xF003Fu);
        QVERIFY(user.LazyWrite());
        QVERIFY(user.CreateKey(kEasy));
        QVERIFY(user.KeyExists(kEasy));
        user.SetRootKey(HKEY_LOCAL_MACHINE);
        QVERIFY(!user.KeyExists(kEasy));
    }
    qunsetenv("XDG_DATA_HOME");
    QVERIFY(
        QFileInfo::exists(dir_->filePath(QStringLiteral("home/velotip/user-registry.sqlite3"))));
    QVERIFY(!QFileInfo::exists(file_));
}

void TestRegistry::deleteTree_data() {
    QTest::addColumn<QString>("openFirst"); // current key while deleting; empty: none
    QTest::addColumn<QString>("path");
    QTest::newRow("from the root") << QString() << "Software\\Brellinwork\\Velotip";
    QTest::newRow("leading backslash") << "Software"
                                       << "\\software\\brellinwork\\velotip";
    QTest::newRow("relative to the current key") << "Software\\Brellinwork"
                                                 << "Velotip";
}

void TestRegistry::deleteTree() {
    QFETCH(QString, openFirst);
    QFETCH(QString, path);
    const QString velotip = QStringLiteral("Software\\Brellinwork\\Velotip");
    for (const char* level : {"Easy", "Medium", "Hard"}) {
        const QString key = velotip + QLatin1Char('\\') + QLatin1String(level);
        plant(file_, key, QStringLiteral("Record"), REG_DWORD, hex("38010000"));
        plant(file_, key, QStringLiteral("Vname"), REG_SZ, QByteArray("x\0", 2));
    }
    plant(file_, velotip + QStringLiteral("\\Easy\\Deeper\\Deepest"), QStringLiteral("x"), REG_SZ,
          QByteArray(1, '\0'));
    plant(file_, velotip, QStringLiteral("Own"), REG_SZ, QByteArray(1, '\0'));
    plant(file_, QStringLiteral("Software\\Brellinwork\\Other"), QStringLiteral("Keep"), REG_DWORD,
          hex("07000000"));

    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!openFirst.isEmpty())
        QVERIFY(registry.OpenKey(openFirst, false));
    QVERIFY(registry.DeleteKey(path));
    // The current key is the one opened before, and still usable.
    QCOMPARE(registry.CurrentPath(), openFirst);
    registry.CloseKey();

    QVERIFY(!registry.KeyExists(velotip));
    QVERIFY(!registry.KeyExists(velotip + QStringLiteral("\\Easy")));
    QVERIFY(registry.KeyExists(QStringLiteral("Software\\Brellinwork")));
    QVERIFY(registry.OpenKey(QStringLiteral("Software\\Brellinwork\\Other"), false));
    QCOMPARE(registry.ReadInteger(QStringLiteral("Keep")), 7);
    registry.CloseKey();
    // Nothing of the tree is left behind, not even values of deleted keys.
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open_v2(file_.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr),
             SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT (SELECT count(*) FROM keys), (SELECT count(*) FROM vals)", -1,
                       &st, nullptr);
    QCOMPARE(sqlite3_step(st), SQLITE_ROW);
    const int keys = sqlite3_column_int(st, 0), vals = sqlite3_column_int(st, 1);
    sqlite3_finalize(st);
    sqlite3_close(db);
    QCOMPARE(keys, 4); // root, Software, Brellinwork, Other
    QCOMPARE(vals, 1);

    // Gone already, and never there: false.
    QVERIFY(!registry.DeleteKey(velotip));
    QVERIFY(!registry.DeleteKey(QStringLiteral("Software\\Nobody")));
}

void TestRegistry::storeWithoutRights_data() {
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<int>("fileMode"); // 0: no file
    QTest::addColumn<QString>("file"); // below the folder
    QTest::addColumn<QString>("expected");

    const QString refused =
        QStringLiteral("exists 0, open 0, open/create 0, delete 0, create: Failed to create key "
                       "Software\\Brellinwork\\Velotip\\Easy");
    // The same child, given the rights, proves the refusals come from the rights alone.
    QTest::newRow("rights to both (control)")
        << 0777 << 0666 << "registry.sqlite3"
        << "exists 1, open 1, open/create 1, delete 1, create: ok";
    QTest::newRow("read-only file") << 0777 << 0444 << "registry.sqlite3" << refused;
    QTest::newRow("read-only folder") << 0555 << 0666 << "registry.sqlite3" << refused;
    QTest::newRow("no file, read-only folder") << 0555 << 0 << "registry.sqlite3" << refused;
    QTest::newRow("no folder, read-only parent") << 0555 << 0 << "sub/registry.sqlite3" << refused;
}

void TestRegistry::storeWithoutRights() {
    QFETCH(int, folderMode);
    QFETCH(int, fileMode);
    QFETCH(QString, file);
    QFETCH(QString, expected);

    const QString folder = QFileInfo(file_).path();
    const QString path = folder + QLatin1Char('/') + file;
    qputenv("VELOTIP_REGISTRY", path.toLocal8Bit());
    QVERIFY(QDir().mkpath(folder));
    if (fileMode) {
        TRegistry setup;
        setup.SetRootKey(HKEY_LOCAL_MACHINE);
        QVERIFY(setup.OpenKey(kEasy, true));
        setup.WriteInteger(QStringLiteral("Record"), 312);
        QCOMPARE(::chmod(path.toLocal8Bit().constData(), mode_t(fileMode)), 0);
    }
    QCOMPARE(::chmod(dir_->path().toLocal8Bit().constData(), 0755), 0);
    QCOMPARE(::chmod(folder.toLocal8Bit().constData(), mode_t(folderMode)), 0);

    const QString seen = runAsUnprivileged([] {
        TRegistry registry;
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        const bool exists = registry.KeyExists(kEasy);
        const bool open = registry.OpenKey(kEasy, false);
        registry.CloseKey();
        const bool openCreate = registry.OpenKey(kEasy, true);
        registry.CloseKey();
        const bool deleted = registry.DeleteKey(kEasy);
        QString created = QStringLiteral("ok");
        try {
            registry.CreateKey(kEasy);
        } catch (const ERegistryException& e) {
            created = e.Message();
        }
        return QStringLiteral("exists %1, open %2, open/create %3, delete %4, create: %5")
            .arg(int(exists))
            .arg(int(open))
            .arg(int(openCreate))
            .arg(int(deleted))
            .arg(created);
    });
    if (seen.startsWith(QLatin1Char('!')))
        QSKIP(qPrintable(seen));
    QCOMPARE(seen, expected);

    // What the refused user could not delete is still there; nothing new was created.
    ::chmod(folder.toLocal8Bit().constData(), 0755);
    TRegistry owner;
    owner.SetRootKey(HKEY_LOCAL_MACHINE);
    if (expected.endsWith(QLatin1String("ok")))
        QVERIFY(owner.KeyExists(kEasy)); // deleted, then created again
    else if (fileMode)
        QVERIFY(owner.KeyExists(kEasy));
    else
        QVERIFY(!QFileInfo::exists(path));
}

void TestRegistry::concurrentWriters() {
    // Both copies start on a store that does not exist yet, so they also race to create it.
    const int count = 150;
    QDir().mkpath(QFileInfo(file_).path());
    QProcess first, second;
    const QStringList common = {QStringLiteral("--writer"), file_};
    first.start(QCoreApplication::applicationFilePath(),
                common + QStringList{QStringLiteral("1000"), QString::number(count)});
    second.start(QCoreApplication::applicationFilePath(),
                 common + QStringList{QStringLiteral("2000"), QString::number(count)});
    QVERIFY(first.waitForFinished(120000));
    QVERIFY(second.waitForFinished(120000));
    QCOMPARE(QString::fromLocal8Bit(first.readAllStandardError()), QString());
    QCOMPARE(QString::fromLocal8Bit(second.readAllStandardError()), QString());
    QCOMPARE(first.exitCode(), 0);
    QCOMPARE(second.exitCode(), 0);

    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open_v2(file_.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr),
             SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr);
    QCOMPARE(sqlite3_step(st), SQLITE_ROW);
    const QString integrity =
        QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    QCOMPARE(integrity, QStringLiteral("ok"));

    // The last write of either copy won; the key holds its two values once.
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    QVERIFY(registry.OpenKey(kEasy, false));
    const int record = registry.ReadInteger(QStringLiteral("Record"));
    QVERIFY2(record == 1000 + count - 1 || record == 2000 + count - 1,
             qPrintable(QString::number(record)));
    QCOMPARE(storedValues(file_, kEasy).size(), 2);
}

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--writer") == 0)
        return runWriter(argc, argv);
    QCoreApplication app(argc, argv);
    TestRegistry test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_registry.moc"
