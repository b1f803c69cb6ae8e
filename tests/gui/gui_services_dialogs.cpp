/*
 * Tests the dialog requests by installing ScriptedPrompts in place of the platform's prompts. Each
 * dialog then answers at once with whatever the test chose and notes the title, buttons and
 * folders it was given. Dispatch turns those answers into script values, such as arrays of paths,
 * text, or the answer code of a message box. Further tests run scripts whose callbacks wait for a
 * slow dialog, checking that timer callbacks keep running meanwhile. They also dismiss Qt's own
 * message boxes by key and by close box, and drive CNerlInputDialog directly.
 * ServicesTestApplication must run before any prompt is installed, and the prompt pointer is
 * cleared before the prompts object is destroyed.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gui/input_dialog.h"
#include "gui/script_prompts.h"
#include "gui_services_support.h"
#include "host/runner.h"
#include "interpreter/make_value.h"

namespace {

// Answers every dialog as a test tells it to, and notes what was asked.
class ScriptedPrompts : public ScriptPrompts {
public:
    // Records "open", the title, multi or single, the folder and the filter, then calls done at
    // once with the chosen files.
    void ChooseFilesToOpen(const std::string& title, bool multiple, const std::string& folder,
                           const std::string& filter, PromptAnswer<std::vector<std::string>> done) override {
        asked.push_back("open|" + title + "|" + (multiple ? "multi" : "single") + "|" + folder + "|" + filter);
        done(files);
    }
    // Records only the title and answers with folder; an empty optional stands for a cancelled
    // dialog.
    void ChooseFolder(const std::string& title, PromptAnswer<std::optional<std::string>> done) override {
        asked.push_back("folder|" + title);
        done(folder);
    }
    // Records the title and the starting place, then answers with saved.
    void ChooseFileToSave(const std::string& title, const std::string& start,
                          PromptAnswer<std::optional<std::string>> done) override {
        asked.push_back("save|" + title + "|" + start);
        done(saved);
    }
    // Keeps the initial colour instead of adding it to asked, so a test can check which default
    // the request passed.
    void ChooseColour(uint32_t initial, PromptAnswer<std::optional<uint32_t>> done) override {
        initialColour = initial;
        done(colour);
    }
    // Records the caption and the OK, Cancel and default texts exactly as given, so an empty
    // string shows up as an empty field.
    void AskText(const std::string& caption, const std::string& okText, const std::string& cancelText,
                 const std::string& defaultText, PromptAnswer<std::optional<std::string>> done) override {
        asked.push_back("input|" + caption + "|" + okText + "|" + cancelText + "|" + defaultText);
        done(text);
    }
    // Keeps which buttons were asked for and answers with the code the test set.
    void ShowMessage(const std::string& caption, const std::string& message, MessageButtons shown,
                     PromptAnswer<MessageAnswer> done) override {
        asked.push_back("message|" + caption + "|" + message);
        buttons = shown;
        done(answer);
    }

    // Each dialog adds one line here, in the order the dialogs were opened.
    std::vector<std::string> asked;
    std::vector<std::string> files;
    // An empty optional makes the matching dialog answer as cancelled.
    std::optional<std::string> folder, saved, text;
    std::optional<uint32_t> colour;
    // Starts at 0xFFFFFFFF, so the later check for 0x000000 only passes if a dialog really
    // received black.
    uint32_t initialColour = 0xFFFFFFFF;
    MessageButtons buttons = MessageButtons::Ok;
    MessageAnswer answer = AnswerOk;
};

class Dialogs : public ::testing::Test {
protected:
    // The application must exist before the prompts are installed and before any request is
    // dispatched.
    void SetUp() override {
        ServicesTestApplication();
        InstallScriptPrompts(&prompts);
    }
    // The prompts object dies with the fixture, so the installed pointer is cleared first.
    void TearDown() override { InstallScriptPrompts(nullptr); }

    // Returns no texts for a value that is not an array or has no array behind it. A cancelled
    // dialog and a wrong type therefore look the same here, and the tests check the type
    // separately where it matters.
    std::vector<std::string> Texts(const Value& array) {
        std::vector<std::string> texts;
        if (array.type == ValueType::Array && array.array()) {
            for (const Value& item : array.array()->elements) texts.push_back(item.text());
        }
        return texts;
    }

    ScriptedPrompts prompts;
};

// Only an INT multisel of 1 asks for several files; the float 1.0 opens a single-file dialog, as
// the second line of asked shows. With dir set, the folder dialog is used whatever multisel says,
// and its answer is a one-element array; when cancelled it is an empty array, still of type Array.
// SaveDialog passes defaultdir as the starting place. PickPhoto passes curdir and an image filter,
// returns the chosen path as text, and returns "" when nothing is chosen.
TEST_F(Dialogs, FileDialogsAnswerArraysOfPaths) {
    prompts.files = {"/a/1.txt", "/a/2.txt", "/a/3.txt"};
    EXPECT_EQ(
        Texts(Dispatch(Request({{"type", Value("FileDialog")}, {"title", Value("Pick")}, {"multisel", Value(1)}}))),
        prompts.files);
    Dispatch(Request({{"type", Value("FileDialog")}, {"multisel", MakeFloatValue(1.0)}}));
    prompts.folder = "/home/me";
    EXPECT_EQ(Texts(Dispatch(Request({{"type", Value("FileDialog")}, {"dir", Value(1)}, {"multisel", Value(1)}}))),
              std::vector<std::string>{"/home/me"});
    prompts.folder.reset();
    const Value cancelled = Dispatch(Request({{"type", Value("FileDialog")}, {"dir", Value(1)}}));
    EXPECT_EQ(cancelled.type, ValueType::Array);
    EXPECT_TRUE(Texts(cancelled).empty());

    prompts.saved = "/out/x.txt";
    Value save = Request({{"type", Value("SaveDialog")}, {"title", Value("Save")}, {"defaultdir", Value("/out")}});
    EXPECT_EQ(Texts(Dispatch(save)), std::vector<std::string>{"/out/x.txt"});
    prompts.saved.reset();
    EXPECT_TRUE(Texts(Dispatch(Request({{"type", Value("SaveDialog")}}))).empty());

    prompts.files = {"/pics/p.png"};
    EXPECT_EQ(Dispatch(Request({{"type", Value("PickPhoto")}, {"curdir", Value("/pics")}})).text(), "/pics/p.png");
    prompts.files.clear();
    EXPECT_EQ(Dispatch(Request({{"type", Value("PickPhoto")}})).text(), "");

    const std::string filter = "Image Files|*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.webp|All Files|*.*||";
    EXPECT_EQ(prompts.asked,
              (std::vector<std::string>{"open|Pick|multi||", "open||single||", "folder|", "folder|", "save|Save|/out",
                                        "save||", "open||single|/pics|" + filter, "open||single||" + filter}));
}

// Dispatch adds "button1" to the caller's own request, but not "button2". With no button texts
// given, the OK text is left empty and the Cancel text is "Cancel". Once either button is given,
// both texts are passed as they stand: Go with an empty second button, or an empty first button
// with Stop. A cancelled box returns "".
TEST_F(Dialogs, InputBoxButtonsAndAnswers) {
    prompts.text = "abc";
    Value request = Request({{"type", Value("InputBox")}, {"title", Value("Name")}, {"default", Value("x")}});
    EXPECT_EQ(Dispatch(request).text(), "abc");
    EXPECT_TRUE(HasKey(request, "button1"));
    EXPECT_FALSE(HasKey(request, "button2"));
    prompts.text.reset();
    EXPECT_EQ(Dispatch(Request({{"type", Value("InputBox")}, {"button1", Value("Go")}, {"button2", Value("")}})).text(),
              "");
    EXPECT_EQ(Dispatch(Request({{"type", Value("InputBox")}, {"button2", Value("Stop")}})).text(), "");
    EXPECT_EQ(prompts.asked, (std::vector<std::string>{"input|Name||Cancel|x", "input||Go||", "input|||Stop|"}));
}

// With no button2 the box has OK alone. With button2 set to 0 it has OK and Cancel; with button2
// and button3 both set to 1 it has Yes, No and Cancel. The caption falls back to "Nerl" when there
// is no title, and Dispatch returns the answer code as an INT.
TEST_F(Dialogs, MessageBoxButtonsCaptionAndCode) {
    struct Case {
        Value request;
        MessageButtons buttons;
        MessageAnswer answer;
    };
    const Case cases[] = {
        {Request({{"type", Value("MessageBox")}, {"message", Value("m")}}), MessageButtons::Ok, AnswerOk},
        {Request({{"type", Value("MessageBox")}, {"button2", Value(0)}}), MessageButtons::OkCancel, AnswerCancel},
        {Request({{"type", Value("MessageBox")}, {"title", Value("T")}, {"button2", Value(1)}, {"button3", Value(1)}}),
         MessageButtons::YesNoCancel, AnswerNo},
    };
    for (const Case& c : cases) {
        prompts.answer = c.answer;
        EXPECT_EQ(Dispatch(c.request).integer(), c.answer);
        EXPECT_EQ(prompts.buttons, c.buttons);
    }
    EXPECT_EQ(prompts.asked, (std::vector<std::string>{"message|Nerl|m", "message|Nerl|", "message|T|"}));
}

// The script reaches the dispatcher through cfun_NativeFun from __G__, which InstallGuiBindings
// provides. The chosen colour 0x00FF00 reaches the callback as "#00ff00" together with param 5.
// The callback's line comes before the first call's own result of 1. The second request, which has
// no command, also returns 1.
TEST_F(Dialogs, ColorDialogCallsBackOnTheScriptThread) {
    InstallGuiBindings();
    prompts.colour = 0x00FF00;
    const std::string script =
        "func gui(r){ return _fun(\"cfun\", _getargv(\"__G__\")[\"cfun_NativeFun\"], r); }\n"
        "func chosen(c, p){ print(\"chosen\", c, p); }\n"
        "main(){ print(gui({\"type\": \"ColorDialog\", \"defaultcolor\": \"#ff0000\", \"command\": chosen, \"param\": "
        "5}));\n"
        " print(gui({\"type\": \"ColorDialog\"})); }\n";
    RunResult run = RunScript(script, "");
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.output, "chosen #00ff00 5 \n1 \n1 \n");
    EXPECT_EQ(prompts.initialColour, 0x000000u);  // the second dialog had no default

    // A cancelled colour dialog makes both calls return 0 and never runs the callback.
    prompts.colour.reset();
    run = RunScript(script, "");
    EXPECT_EQ(run.output, "0 \n0 \n");
}

// A message box that a person answers OK 400 ms after it opened.
class SlowMessagePrompts : public ScriptedPrompts {
public:
    // Every helper thread is joined here. A std::thread that is destroyed while still joinable
    // terminates the program, and no done call may run after this object is gone.
    ~SlowMessagePrompts() override {
        for (std::thread& person : people) person.join();
    }
    // Returns at once without answering. A separate thread sleeps 400 ms and then calls done with
    // OK, so the answer arrives from another thread while the script is still waiting.
    void ShowMessage(const std::string&, const std::string&, MessageButtons,
                     PromptAnswer<MessageAnswer> done) override {
        // The list of threads is only changed while this lock is held.
        std::lock_guard lock(mutex);
        people.emplace_back([done] {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            done(AnswerOk);
        });
    }

    std::mutex mutex;
    std::vector<std::thread> people;
};

// Ticks of a 20 ms timer printed between "open" and "closed".
int TicksWhileOpen(const std::string& output) {
    // print ends each argument with a space, hence "open " and "closed 1 ". Ticks are counted from
    // the first "open" line up to the first "closed 1" line. Ticks printed before the box opened
    // are not counted, and without a closing line the count runs to the end of the output.
    std::istringstream lines(output);
    int ticks = 0;
    bool open = false;
    for (std::string line; std::getline(lines, line);) {
        if (line == "open ") open = true;
        if (line == "closed 1 ") break;
        if (open && line == "tick ") ++ticks;
    }
    return ticks;
}

// In both cases, main starts a 20 ms tick timer, sleeps 700 ms and then stops it. In one case the
// box is opened by a timer callback, "once", which stops its own timer first so that it asks only
// once. In the other it is opened by the colour dialog's callback. Both must still see the box
// close with 1 while the ticks went on.
TEST(DialogsInCallbacks, OtherCallbacksGoOnWhileACallbackWaitsForADialog) {
    ServicesTestApplication();
    InstallGuiBindings();
    const std::string prelude =
        "func gui(r){ return _fun(\"cfun\", _getargv(\"__G__\")[\"cfun_NativeFun\"], r); }\n"
        "func tick(t){ print(\"tick\"); }\n"
        "func ask(a, b){ print(\"open\"); r = gui({\"type\": \"MessageBox\", \"message\": \"m\"}); print(\"closed\", "
        "r); }\n"
        "func once(t){ gui({\"type\": \"SetTimer\", \"timer\": t}); ask(0, 0); }\n";
    struct Case {
        const char* opener;  // the callback that opens the box
        const char* opens;
    };
    const Case cases[] = {
        {"a timer's", "gui({\"type\": \"CreateTimer\", \"interval\": 0.05, \"command\": once});"},
        {"the colour dialog's", "gui({\"type\": \"ColorDialog\", \"command\": ask, \"param\": 0});"},
    };
    for (const Case& c : cases) {
        // A fresh prompts object for each case. Its destructor joins that case's answering thread
        // before the next case starts.
        SlowMessagePrompts prompts;
        // Gives the colour dialog an answer, so its callback runs and opens the message box.
        prompts.colour = 0x123456;
        InstallScriptPrompts(&prompts);
        const RunResult run =
            RunScript(prelude +
                          "main(){ t = gui({\"type\": \"CreateTimer\", \"interval\": 0.02, \"command\": tick});\n"
                          " " +
                          c.opens +
                          " _fun(\"time_sleep\", 700);\n"
                          " gui({\"type\": \"SetTimer\", \"timer\": t}); }\n",
                      "");
        // Cleared before the prompts object goes out of scope at the end of the iteration.
        InstallScriptPrompts(nullptr);
        EXPECT_EQ(run.error, "") << c.opener;
        EXPECT_NE(run.output.find("closed 1 \n"), std::string::npos) << c.opener << run.output;
        // About twenty in 400 ms; none at all while the box held them back.
        EXPECT_GE(TicksWhileOpen(run.output), 5) << c.opener << "\n" << run.output;
    }
}

// The shown message boxes of Qt's own prompts, answered as a person would.
TEST(MessageBoxes, EscapeAndTheCloseBoxAnswerThePlatformsCode) {
    ServicesTestApplication();
    struct Case {
        const char* name;
        MessageButtons buttons;
        std::function<void(QMessageBox&)> dismiss;
        MessageAnswer expected;
    };
    // Escape is sent as a key press to the box itself, as a user would press it.
    const auto escape = [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); };
    // close() stands in for the window's close box.
    const auto closeBox = [](QMessageBox& box) { box.close(); };
    const Case cases[] = {
        {"OK alone, Escape", MessageButtons::Ok, escape, AnswerOk},
        {"OK alone, close box", MessageButtons::Ok, closeBox, AnswerOk},
        {"OK alone, OK", MessageButtons::Ok, [](QMessageBox& box) { box.button(QMessageBox::Ok)->click(); }, AnswerOk},
        {"OK and Cancel, Escape", MessageButtons::OkCancel, escape, AnswerCancel},
        {"OK and Cancel, close box", MessageButtons::OkCancel, closeBox, AnswerCancel},
        {"Yes, No and Cancel, Escape", MessageButtons::YesNoCancel, escape, AnswerCancel},
        {"Yes, No and Cancel, No", MessageButtons::YesNoCancel,
         [](QMessageBox& box) { box.button(QMessageBox::No)->click(); }, AnswerNo},
    };
    for (const Case& c : cases) {
        std::optional<MessageAnswer> answer;
        // With no prompts installed, this shows the platform's own message box. The answer arrives
        // through the lambda, not as a return value.
        CurrentScriptPrompts().ShowMessage("Nerl", "m", c.buttons, [&answer](MessageAnswer given) { answer = given; });
        QMessageBox* box = nullptr;
        // If several visible message boxes are found, the last one in the list is taken.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* shown = qobject_cast<QMessageBox*>(widget); shown && shown->isVisible()) box = shown;
        }
        ASSERT_NE(box, nullptr) << c.name;
        c.dismiss(*box);
        // qWaitFor keeps the event loop running for up to 2000 ms, so the box's closing can
        // deliver its answer.
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 2000)) << c.name;
        EXPECT_EQ(*answer, c.expected) << c.name;
        QTest::qWait(1);  // the closed box is deleted
    }
}

// Empty button texts fall back to OK and Cancel, and the caption becomes the window title.
// resultText keeps the edited text only when the dialog is accepted; after Cancel it is "", even
// though "typed" was entered.
TEST(InputDialog, OkKeepsTheTextCancelDropsIt) {
    ServicesTestApplication();
    CNerlInputDialog dialog("Caption", "", "", "start", nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Caption");
    EXPECT_EQ(dialog.okButton()->text(), "OK");
    EXPECT_EQ(dialog.cancelButton()->text(), "Cancel");
    EXPECT_EQ(dialog.edit()->text(), "start");
    dialog.edit()->setText("abc");
    dialog.okButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.resultText(), "abc");

    CNerlInputDialog other("", "Yes", "No", "", nullptr);
    EXPECT_EQ(other.okButton()->text(), "Yes");
    other.edit()->setText("typed");
    other.cancelButton()->click();
    EXPECT_EQ(other.result(), QDialog::Rejected);
    EXPECT_EQ(other.resultText(), "");
}

}  // namespace
