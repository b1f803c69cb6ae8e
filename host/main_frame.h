#pragma once
// The editor's main window: toolbar, line-number gutter beside the script
// editor, a splitter bar and the read-only output pane, with the menus, the
// shortcuts, the open document, the demos, and Run and Stop.

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QMainWindow>
#include <QString>

#include "host/documents.h"
#include "host/frame_layout.h"
#include "host/output_pane.h"
#include "host/prompts.h"
#include "host/run_worker.h"

class QAction;
class QKeyEvent;
class QMenu;
class QPainter;
class QPlainTextEdit;
class QTimer;
class QToolBar;
class FindReplaceController;
class RetiredDocuments;
class SyntaxColouring;
struct DemoFileEntry;
struct EmbeddedDemo;

class CMainFrame : public QMainWindow {
    Q_OBJECT

public:
    explicit CMainFrame(std::unique_ptr<UserPrompts> prompts = MakeDialogPrompts());
    ~CMainFrame() override;

    // Carries out a menu or toolbar command.
    void OnCommand(int id);

    void OnRun();
    void OnStop();
    void OnNew();
    void OnOpen();
    void OnDemo(int id);
    void OnHelp(int id);
    // Runs the Script Market dialog and opens the script chosen there.
    void OnScriptMarket();
    // Opens a script chosen in the Script Market, offering to save first.
    void OpenScriptMarketScript(const QString& path, QString title);

    // Offers to save unsaved changes; true when the caller may go on.
    bool ConfirmSaveChanges();
    // Saves under the document path, asking for one when there is none or
    // when `saveAs` is set; true when saved.
    bool SaveDocument(bool saveAs);
    bool OpenDocumentFile(const QString& path, const QString& displayName, const QString& status);
    void LoadEmbeddedDemo(const EmbeddedDemo& demo);
    // Opens a demo file row from the executable's folder, reporting a
    // failure; true when loaded.
    bool LoadDemoFile(const DemoFileEntry& row);

    void HighlightSyntax();
    void UpdateLineNumbers(bool force);
    void UpdateCommandState();
    void UpdateWindowTitle();
    void ApplyFrameLayout();

    QPlainTextEdit* Editor() const { return editor; }
    COutputPane* OutputPane() const { return output; }
    QPlainTextEdit* Gutter() const { return gutter; }
    QToolBar* ToolBar() const { return toolbar; }
    QWidget* ClientArea() const { return clientArea; }
    FindReplaceController& FindReplace() const { return *findReplace; }
    QAction* CommandAction(int id) const;
    const FrameLayout& Layout() const { return layout; }
    // The editor text, with "\n" line breaks; while a file is being loaded,
    // its whole text.
    QString EditorText();
    // Puts the rest of a file being loaded into the editor at once.
    void FinishLoading();

    bool IsRunning() const { return running; }
    bool IsModified() const { return modified; }
    const QString& DocumentPath() const { return documentPath; }
    const QString& DisplayName() const { return displayName; }

signals:
    // The run has ended and its result is going into the output pane (a
    // long one goes on filling it after this; the pane tells when it is in).
    void runFinished();
    // The window has closed; the application ends with it.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class FrameClientArea;
    // Replace All swaps the editor text as a load does.
    friend class FindReplaceController;

    void BuildMenus();
    void BuildToolbar();
    void CreatePanes();
    bool HandleShortcut(const QKeyEvent& key);
    // True for a widget of the frame or of one of its dialogs.
    bool OwnsWindowOf(const QWidget& widget) const;
    // False for a shortcut that the editor ignores at the moment.
    bool ShortcutActsNow(const QKeyEvent& key) const;
    void OnEditorChanged();
    // Ends the run and shows its pane text (composed on the worker); `report`
    // tells that the text ends in an error report.
    void OnRunFinished(std::string text, bool report);
    // Gives the editor's document a colouring of its own.
    void AttachColouring();
    // Reads and decodes a script file on a thread of its own while the event
    // loop goes on; nothing when it cannot be read.
    std::optional<ScriptText> ReadAside(const QString& path);
    void ReplaceDocument(ScriptText script, const QString& path, const QString& name, QString status);
    // Once the whole text is in: colours, an unmodified document, and the
    // line numbers asked for.
    void EndLoading();
    // Puts the next piece of the gutter's text into the gutter.
    void FillGutter();
    void ShowStatus(const QString& text);
    // The bytes a save writes; nothing when the user cancelled at the
    // question about bytes of the file that are not UTF-8. `replacing` tells
    // whether the user chose to have them replaced.
    std::optional<std::string> BytesToSave(const QString& text, bool& replacing);
    void RequestStop();
    // Ends a run under way and waits for its worker; the result is dropped.
    void ShutDown();

    // Splitter bar, painted and dragged on the client area.
    void PaintSplitter(QPainter& painter) const;
    bool StartDrag(int x, int y);
    void DragTo(int y);
    void EndDrag();

    std::unique_ptr<UserPrompts> prompts;
    std::array<QMenu*, 9> menus{};  // File, Edit, Demos, Starter, Game, GUI, Native, Run, Help
    std::map<int, QAction*> actions;
    QWidget* clientArea = nullptr;
    QToolBar* toolbar = nullptr;
    QPlainTextEdit* gutter = nullptr;
    QPlainTextEdit* editor = nullptr;
    COutputPane* output = nullptr;
    SyntaxColouring* colouring = nullptr;
    // Takes the documents of long texts replaced apart.
    RetiredDocuments* retired = nullptr;
    FindReplaceController* findReplace = nullptr;
    QTimer* lineNumberTimer = nullptr;
    QTimer* stopTimer = nullptr;
    // Puts the rest of a large file's text into the editor, pass by pass.
    QTimer* loadTimer = nullptr;
    // Since the line numbers last followed the text going in.
    QElapsedTimer sinceLineNumbers;

    RunWorker worker;
    std::atomic<bool> running{false};
    bool highlighting = false;
    bool loading = false;
    // A file is being read.
    bool reading = false;
    bool dragging = false;
    bool modified = false;
    bool shutDown = false;
    int split = -1;
    int lastLineCount = -1;
    // The gutter's text, and the part of it that the gutter shows; a long
    // text goes in piece by piece.
    QString gutterText;
    QString gutterShown = QStringLiteral("1");
    QTimer* gutterTimer = nullptr;
    FrameLayout layout;
    QString documentPath;
    QString displayName = QStringLiteral("Starter");
    // The opened file's own bytes, and whether the user chose to keep those
    // that are not UTF-8 as they are at every save.
    FileBytes fileBytes;
    bool keepMalformedBytes = false;
};
