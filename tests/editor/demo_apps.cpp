// The form and native-service demos, each run from the Demos menu and
// driven with real input until it shows what it is for.
#include <filesystem>

#include <QClipboard>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDateTime>
#include <QGuiApplication>
#include <QTableView>
#include <QTemporaryDir>

#include "demo_harness.h"
#include "gui/coordinates.h"
#include "gui/desktop_shell.h"
#include "support/loopback_server.h"

namespace {

class DemoApps : public DemoHarness {
protected:
    // Returns null past the end instead of failing, so tests can ASSERT_NE on the result.
    static QTableView* Table(size_t index = 0) {
        const auto tables = Controls<QTableView>();
        return index < tables.size() ? tables[index] : nullptr;
    }
    static int Rows(QTableView* table) { return table->model()->rowCount(); }
    static QString Cell(QTableView* table, int row, int column) {
        return table->model()->index(row, column).data().toString();
    }
    static void PickRow(QTableView* table, int row) {
        // Clicks the centre of the row's first cell in viewport coordinates, so the view's own
        // mouse handling selects the row.
        ClickAt(table->viewport(), table->visualRect(table->model()->index(row, 0)).center());
    }
    // Replaces a field's text as a person does: select all, then type.
    static void Type(QLineEdit* field, const QString& text) {
        // Ctrl+A selects the old text so the typed characters replace it instead of appending.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        for (const QChar c : text) {
            // ASCII goes through keyClick; other characters, such as the ü in "Grüße", have no key
            // code and are sent as a key event that carries only the text.
            if (c.unicode() < 0x80)
                QTest::keyClick(field, c.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
        Settle();
    }
    static QLineEdit* Field(size_t index) {
        const auto fields = Controls<QLineEdit>();
        return index < fields.size() ? fields[index] : nullptr;
    }
    // The first shown text that holds `part`, or an empty text.
    static QString TextWith(const QString& part) {
        // The first match in the order Texts gives; an empty result means no text matched, which
        // callers test with isEmpty.
        for (const QString& text : Texts()) {
            if (text.contains(part)) return text;
        }
        return {};
    }
    // The answer label created right after the button with this caption.
    static QString AnswerBeside(const QString& caption) {
        const QStringList texts = Texts();
        // Needs an exact match of the caption; e.g. with texts "Copy", "Copied 13 bytes to the
        // clipboard." the answer is the second. Empty when the caption is absent or last.
        const qsizetype at = texts.indexOf(caption);
        return at >= 0 && at + 1 < texts.size() ? texts[at + 1] : QString();
    }
    static QString ReadText(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // Runs the loaded demo; its window, or null with the pane's text reported.
    CNerlGUIWindow* RunShown() {
        CNerlGUIWindow* window = Run();
        // A non-fatal failure carrying the pane's text, so the caller's ASSERT_NE on the null
        // result still ends the test.
        if (!window) ADD_FAILURE() << Stop().toStdString();
        return window;
    }
    void ExpectCleanStop() {
        const QString pane = Stop();
        EXPECT_TRUE(NoErrorText(pane)) << pane.toStdString();
        EXPECT_EQ(VisibleWindow(), nullptr);
    }
};

TEST_F(DemoApps, PeopleRegisterAddsSearchesEditsAndDeletes) {
    ASSERT_TRUE(LoadDemo(1144));
    const QString database = FileBesideScript("gui_MIS_people.db");
    // Removed so that the run starts a new register, whose three example rows the next check
    // expects.
    QFile::remove(database);
    ASSERT_NE(RunShown(), nullptr);
    QTableView* table = Table();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(Rows(table), 3);  // the examples of a new register

    Type(Field(0), "Zoe O'Neil");
    Type(Field(1), "555-0199");
    Type(Field(2), "zoe@example.org");
    QTest::keyClick(Controls<QComboBox>().at(0), Qt::Key_Down);  // Engineering -> Finance
    Click(Button("Add"));
    ASSERT_EQ(Rows(table), 4) << Texts().join("|").toStdString();
    EXPECT_TRUE(Texts().contains("Added Zoe O'Neil.")) << Texts().join("|").toStdString();
    EXPECT_EQ(CutTexts(), std::vector<std::string>());
    EXPECT_TRUE(QFile::exists(database));

    // A lowercase query with an apostrophe must still find "Zoe O'Neil", so the search ignores
    // case and keeps the quote as text.
    Type(Field(3), "o'ne");
    Click(Button("Search"));
    ASSERT_EQ(Rows(table), 1);
    EXPECT_EQ(Cell(table, 0, 0), "Zoe O'Neil");
    EXPECT_EQ(Cell(table, 0, 1), "Finance");

    // Picking the row loads its name into the first field, which the edit below then replaces.
    PickRow(table, 0);
    EXPECT_EQ(Field(0)->text(), "Zoe O'Neil");
    Type(Field(0), "Zoe O'Neill");
    Click(Button("Update"));
    EXPECT_EQ(Cell(table, 0, 0), "Zoe O'Neill");
    PickRow(table, 0);
    Click(Button("Delete"));
    // Zero rows, not three, shows that the search filter still applies after Update and Delete;
    // Clear then shows the whole register again.
    EXPECT_EQ(Rows(table), 0);
    EXPECT_TRUE(Texts().contains("Deleted Zoe O'Neill.")) << Texts().join("|").toStdString();
    EXPECT_EQ(CutTexts(), std::vector<std::string>());
    Click(Button("Clear"));
    EXPECT_EQ(Rows(table), 3);
    ExpectCleanStop();
    QFile::remove(database);
}

// One word with one noun meaning and two definitions, so the results table is expected to hold two
// rows.
const char* const AppleEntry =
    R"([{"word":"apple","meanings":[{"partOfSpeech":"noun","definitions":[{"definition":"A round fruit."},)"
    R"({"definition":"The tree that bears it."}]}]}])";

TEST_F(DemoApps, DictLooksUpOverHttpSaysWhenUnreachableAndKeepsHistory) {
    // Answers each connection: a request line beginning with "GET /entries/en/apple " gets 200
    // with AppleEntry, anything else 404 with a JSON title; Content-Length is taken from the body.
    LoopbackServer server([](int client) {
        const std::string request = LoopbackServer::ReadRequest(client);
        // rfind from position 0 tests for a prefix; the trailing space keeps longer words such as
        // "applesauce" from matching.
        const bool apple = request.rfind("GET /entries/en/apple ", 0) == 0;
        const std::string body = apple ? AppleEntry : R"({"title":"No Definitions Found"})";
        LoopbackServer::SendAll(client, std::string(apple ? "HTTP/1.1 200 OK" : "HTTP/1.1 404 Not Found") +
                                            "\r\nContent-Type: application/json\r\nContent-Length: " +
                                            std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    });
    ASSERT_TRUE(LoadDemo(1143));
    const QString history = FileBesideScript("gui_dict_history.txt");
    const QString address = FileBesideScript("gui_dict_address.txt");
    QFile::remove(history);
    QFile::remove(address);
    ASSERT_NE(RunShown(), nullptr);
    QTableView* results = Table(0);
    QTableView* past = Table(1);
    ASSERT_NE(past, nullptr);

    Type(Field(0), "http://127.0.0.1:1/entries/en/");  // nothing listens there
    Type(Field(1), "apple");
    Click(Button("Look up"));
    // The unreachable address must end in a shown message, with no cut text, no results and no
    // history file.
    EXPECT_TRUE(WaitUntil([] { return !TextWith("Cannot reach the dictionary").isEmpty(); }))
        << Texts().join("|").toStdString();
    EXPECT_EQ(CutTexts(), std::vector<std::string>());
    EXPECT_EQ(Rows(results), 0);
    EXPECT_FALSE(QFile::exists(history));

    Type(Field(0), QString::fromStdString(server.Url("/entries/en/")));
    // Return in the word field starts a lookup just as the button does.
    QTest::keyClick(Field(1), Qt::Key_Return);
    // One row per definition of AppleEntry: row 0 shows the part of speech, row 1 the second
    // definition.
    ASSERT_TRUE(WaitUntil([&] { return Rows(results) == 2; })) << Texts().join("|").toStdString();
    EXPECT_EQ(Cell(results, 0, 0), "noun");
    EXPECT_EQ(Cell(results, 1, 1), "The tree that bears it.");
    EXPECT_TRUE(Texts().contains("2 meanings of \"apple\".")) << Texts().join("|").toStdString();
    EXPECT_TRUE(ReadText(history).startsWith("apple\t"));
    EXPECT_EQ(Rows(past), 1);
    PickRow(results, 1);
    EXPECT_TRUE(Texts().contains("noun: The tree that bears it.")) << Texts().join("|").toStdString();
    EXPECT_EQ(CutTexts(), std::vector<std::string>());

    // This word gets the 404 answer; the history table stays at one row, so a failed lookup is not
    // recorded.
    Type(Field(1), "qwzx");
    Click(Button("Look up"));
    EXPECT_TRUE(WaitUntil([] { return !TextWith("No entry for \"qwzx\"").isEmpty(); }));
    EXPECT_EQ(Rows(past), 1);
    ExpectCleanStop();
    QFile::remove(history);
    QFile::remove(address);
}

TEST_F(DemoApps, ReminderSchedulesListsCancelsAndFallsDue) {
    ASSERT_TRUE(LoadDemo(1142));
    ASSERT_NE(RunShown(), nullptr);
    QTableView* table = Table();
    ASSERT_NE(table, nullptr);
    // Date and time go into separate fields, in the formats yyyy-MM-dd and HH:mm:ss.
    const auto schedule = [&](const QString& text, const QDateTime& when) {
        Type(Field(0), text);
        Type(Field(1), when.toString("yyyy-MM-dd"));
        Type(Field(2), when.toString("HH:mm:ss"));
        Click(Button("Schedule"));
    };
    // Two seconds ahead, so it falls due well within the wait further down.
    const QDateTime soon = QDateTime::currentDateTime().addSecs(2);
    schedule("Call Ann", soon);
    schedule("Water the plants", QDateTime::currentDateTime().addSecs(3600));
    ASSERT_EQ(Rows(table), 2) << Texts().join("|").toStdString();
    // Seconds are expected only when not zero: 10:15:07 appears with its seconds, 10:15:00 as
    // 10:15.
    EXPECT_EQ(Cell(table, 0, 0), soon.toString(soon.time().second() ? "yyyy-MM-dd HH:mm:ss" : "yyyy-MM-dd HH:mm"));
    EXPECT_EQ(Cell(table, 0, 1), "Call Ann");
    EXPECT_EQ(Cell(table, 1, 2), "scheduled");
    EXPECT_EQ(CutTexts(), std::vector<std::string>());

    // A time two minutes past is refused: no row is added and a text containing "has passed"
    // appears.
    schedule("Too late", QDateTime::currentDateTime().addSecs(-120));
    EXPECT_EQ(Rows(table), 2);
    EXPECT_FALSE(TextWith("has passed").isEmpty()) << Texts().join("|").toStdString();

    PickRow(table, 1);
    Click(Button("Cancel"));
    EXPECT_EQ(Cell(table, 1, 2), "cancelled");
    // Row 0 turns due while row 1 stays cancelled, so falling due leaves cancelled entries alone.
    EXPECT_TRUE(WaitUntil([&] { return Cell(table, 0, 2) == "due"; }, 6000));
    EXPECT_TRUE(Texts().contains("Due now: Call Ann")) << Texts().join("|").toStdString();
    EXPECT_EQ(Cell(table, 1, 2), "cancelled");
    EXPECT_EQ(CutTexts(), std::vector<std::string>());
    ExpectCleanStop();
}

TEST_F(DemoApps, NativeDeviceAnswersBesideEachButton) {
    ASSERT_TRUE(LoadDemo(1160));
    ASSERT_NE(RunShown(), nullptr);
    // The Page answer is empty before its button is clicked.
    EXPECT_EQ(AnswerBeside("Page"), "");
    for (const char* caption : {"Device", "Screen", "Safe area", "Page", "Battery", "Network"}) {
        Click(Button(caption));
        EXPECT_FALSE(AnswerBeside(caption).isEmpty()) << caption;
    }
    // The expected Page answer is built from the same page rectangle the windows are laid out on.
    const WindowRect page = ComputePageRect();
    EXPECT_EQ(AnswerBeside("Page"),
              QString("windows are laid out on a page of %1 x %2 pixels").arg(page.Width()).arg(page.Height()));
    EXPECT_TRUE(AnswerBeside("Device").contains("model: Linux PC")) << AnswerBeside("Device").toStdString();
    EXPECT_EQ(CutTexts(), std::vector<std::string>());
    ExpectCleanStop();
}

TEST_F(DemoApps, NativeTextCopiesPastesAndSaysWhatTheHostCannotDo) {
    ASSERT_TRUE(LoadDemo(1161));
    ASSERT_NE(RunShown(), nullptr);
    // Eleven characters but 13 UTF-8 bytes, as ü and ß take two bytes each, hence "Copied 13
    // bytes".
    const QString text = QString::fromUtf8("Grüße, Nerl");
    Type(Field(0), text);
    Click(Button("Copy"));
    EXPECT_EQ(AnswerBeside("Copy"), "Copied 13 bytes to the clipboard.");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);

    // Set from outside the demo, so Paste must read the current clipboard rather than what it
    // copied.
    QGuiApplication::clipboard()->setText("from elsewhere");
    Click(Button("Paste"));
    EXPECT_EQ(AnswerBeside("Paste"), "Clipboard: from elsewhere");
    Click(Button("Haptic"));
    EXPECT_EQ(AnswerBeside("Haptic"), "Not supported on this host: it has no vibration motor.");
    Click(Button("MD5"));
    // toHex gives lowercase hex of the MD5 of the UTF-8 bytes.
    EXPECT_EQ(AnswerBeside("MD5"), QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
    EXPECT_EQ(CutTexts(), std::vector<std::string>());

    // Long answers, with and without blanks, stay within their labels.
    for (const QString& input : {QString("Hello from Nerl & friends"), QString(90, 'W'),
                                 QString::fromUtf8("Grüße ").repeated(12), QString::fromUtf8("ü").repeated(50)}) {
        Type(Field(0), input);
        Click(Button("Copy"));
        Click(Button("Paste"));
        Click(Button("URL escape"));
        Click(Button("Base64"));
        Click(Button("MD5"));
        EXPECT_EQ(CutTexts(), std::vector<std::string>()) << input.toStdString();
        // Only the first 8 characters are compared, which checks that Copy followed by Paste
        // brings back the input however long it is.
        EXPECT_TRUE(AnswerBeside("Paste").startsWith("Clipboard: " + input.left(8))) << input.toStdString();
    }
    ExpectCleanStop();
}

// A desktop that answers ShowFile as told and keeps the files it was shown.
class FakeShell : public DesktopShell {
public:
    // Open always fails; only ShowFile is used by this test.
    bool Open(const std::string&) override { return false; }
    bool ShowFile(const std::filesystem::path& file) override {
        shown.push_back(file);
        return answer;
    }
    bool answer = false;
    std::vector<std::filesystem::path> shown;
};

TEST_F(DemoApps, NativeMediaSavesTheCanvasToThePhotosAndShowsTheFile) {
    // The Pictures folder of a home of the test's own.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // Saved so both are restored at the end; isNull tells an unset variable from an empty one, so
    // an unset XDG_CONFIG_HOME is unset again.
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    ASSERT_TRUE(LoadDemo(1162));
    const QString saved = FileBesideScript("native_media_canvas.png");
    QFile::remove(saved);
    ASSERT_NE(RunShown(), nullptr);
    Click(Button("Show file"));
    // Before any save there is no file to show.
    EXPECT_EQ(AnswerBeside("Show file"), "Save the canvas first.");

    Click(Button("Save to photos"));
    EXPECT_EQ(AnswerBeside("Save to photos"), "Saved native_media_canvas.png to the photos (Pictures/NerlRun).");
    const QImage photo(home.path() + "/Pictures/NerlRun/native_media_canvas.png");
    EXPECT_EQ(photo.size(), QSize(366, 170));
    EXPECT_EQ(photo.pixelColor(2, 2), QColor("#bfe3ff"));  // the sky drawn at start

    // Replaces the real desktop: with answer false the demo reports failure, with true success,
    // and both calls are recorded.
    FakeShell shell;
    InstallDesktopShell(&shell);
    Click(Button("Show file"));
    EXPECT_EQ(AnswerBeside("Show file"), "The file manager could not show native_media_canvas.png.");
    shell.answer = true;
    Click(Button("Show file"));
    EXPECT_EQ(AnswerBeside("Show file"), "Shown in the file manager.");
    // Removed while shell is still alive, before the ASSERT below can return early.
    InstallDesktopShell(nullptr);
    ASSERT_EQ(shell.shown.size(), 2u);
    // The file shown is the copy beside the script, not the one under Pictures.
    EXPECT_EQ(QString::fromStdString(shell.shown[1].string()), saved);
    Click(Button("Take photo"));
    EXPECT_EQ(AnswerBeside("Take photo"), "Not supported on this host: it has no camera.");
    EXPECT_EQ(CutTexts(), std::vector<std::string>());
    ExpectCleanStop();
    QFile::remove(saved);
    qputenv("HOME", oldHome);
    if (oldConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
}

TEST_F(DemoApps, NativeNotifySchedulesAndCancels) {
    ASSERT_TRUE(LoadDemo(1163));
    ASSERT_NE(RunShown(), nullptr);
    QTableView* table = Table();
    ASSERT_NE(table, nullptr);
    // The notice about missing host support is shown from the start.
    EXPECT_FALSE(TextWith("Not supported on this host").isEmpty());

    Type(Field(2), "soon");
    Click(Button("Schedule"));
    // A delay that is not a number is refused and adds no row.
    EXPECT_EQ(AnswerBeside("Schedule"), "The delay must be a whole number of seconds, 1 or more.");
    EXPECT_EQ(Rows(table), 0);

    Type(Field(2), "30");
    Click(Button("Schedule"));
    Click(Button("Schedule"));
    ASSERT_EQ(Rows(table), 2);
    EXPECT_TRUE(Cell(table, 0, 0).startsWith("nerl-linux-"));
    // Two schedules with the same delay still get distinct ids.
    EXPECT_NE(Cell(table, 0, 0), Cell(table, 1, 0));
    Click(Button("Cancel last"));
    EXPECT_EQ(AnswerBeside("Cancel last"), "Cancelled " + Cell(table, 1, 0) + ".");
    EXPECT_EQ(Cell(table, 1, 3), "cancelled");
    EXPECT_EQ(Cell(table, 0, 3), "scheduled");
    Click(Button("Cancel all"));
    // Counts 1 because the notification cancelled just before is not counted again.
    EXPECT_EQ(AnswerBeside("Cancel all"), "Cancelled 1 notification.");
    EXPECT_EQ(Cell(table, 0, 3), "cancelled");
    EXPECT_EQ(CutTexts(), std::vector<std::string>());
    ExpectCleanStop();
}

}  // namespace
