#pragma once
// Script files as the editor reads and writes them: UTF-8, a leading
// byte-order mark skipped on reading and never written, every other byte
// kept.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QString>

class QTextDocument;

inline constexpr char OpenDialogFilter[] = "Nerl Scripts (*.ne);;Text Files (*.txt);;All Files (*)";
inline constexpr char SaveDialogFilter[] = "Nerl Scripts (*.ne);;All Files (*)";
inline constexpr char ScriptExtension[] = "ne";

// A script file's text as the editor shows it. Its line breaks are "\n";
// each character in `marks` stands for bytes of the file that the text
// cannot show as they are: a byte sequence that is not UTF-8 is a U+FFFD, a
// carriage return that ends no line a U+240D (the symbol for it).
struct ScriptText {
    QString text;
    std::vector<std::pair<qsizetype, QByteArray>> marks;  // position, the file's bytes
    // Whether the file's lines end in CR LF; else they end in LF.
    bool crLf = false;

    // How many marks stand for bytes that are not UTF-8.
    int Malformed() const;
};

// The text of a script file's bytes (after the byte-order mark). A file's
// lines end in CR LF when it has line feeds and every one follows a carriage
// return; every other carriage return is marked.
ScriptText DecodeScript(const std::string& bytes);

// The file's text (ReadScriptBytes), or nothing when it is not a regular
// file or cannot be read.
std::optional<ScriptText> ReadScriptFile(const QString& path);

// Writes `text` in UTF-8 (or `bytes` as they are) to `path`, creating
// missing folders first. The old file is replaced only once the new text is
// completely written, so a failed save leaves it as it was; only in a folder
// that is closed to new files while the file itself is writable is the file
// written in place.
bool WriteScriptFile(const QString& path, const QString& text);
bool WriteScriptBytes(const QString& path, const std::string& bytes);

// The file's own bytes behind an opened document: its line ends and the
// marked characters of its text. A marked character carries its bytes in its
// format, so they go and come back with it through edits, undo and redo; a
// U+FFFD or U+240D that carries none (the file's own, or one the user typed)
// is plain.
class FileBytes {
public:
    // Puts `script` into the document as its whole text, its marks attached.
    // The loading is no step to undo. Large texts go in a piece at a time:
    // each call of Load and then of LoadMore takes about `sliceMs` and
    // answers whether the whole text is in.
    bool Load(QTextDocument& document, ScriptText script, int sliceMs);
    bool LoadMore(int sliceMs);
    bool Loading() const { return loadingDocument != nullptr; }
    // While loading, the whole text (the document takes no edits until it
    // is in); else nothing.
    const QString* TextBeingLoaded() const { return loadingDocument ? &pending.text : nullptr; }
    // Puts the rest of the text in at once.
    void FinishLoading();
    // From now on every U+FFFD is plain.
    void ReplaceMalformed() { malformedKept = false; }
    // How many marked U+FFFDs the document holds.
    int Unedited() const;
    // The document's `text` in UTF-8 as the file holds it: its line ends, and
    // each marked character written as the file's own bytes (each marked
    // U+FFFD only when `malformed` is set).
    std::string Encode(const QString& text, bool malformed = true) const;
    // `text` with each marked U+240D back as the carriage return it stands
    // for, as a run reads it.
    QString WithCarriageReturns(const QString& text) const;

private:
    // Each marked character's position and bytes, in order.
    std::vector<std::pair<qsizetype, QByteArray>> Marks() const;

    QTextDocument* document = nullptr;  // set while marks may be there
    bool crLf = false;
    bool malformedKept = true;
    // The text still to go in while loading.
    QTextDocument* loadingDocument = nullptr;
    ScriptText pending;
    qsizetype loaded = 0;
    std::size_t nextMark = 0;
};

// What the status line says of a text so large that it goes into the editor
// and is coloured piece by piece (a leading blank included); empty for
// other texts.
QString LargeTextNote(qsizetype length);

// The file name Save As proposes: the document's own file name, else the
// display name with blanks turned into "-" and ".ne" added, else
// "nerl-script.ne".
QString DefaultSaveName(const QString& documentPath, const QString& displayName);

// The last component of a path.
QString FileNameOf(const QString& path);

// The folder a file dialog starts in: the document's folder when there is
// a document, else the samples folder.
QString DialogFolder(const QString& documentPath);

// The folder of the running executable, and "samples" inside it.
QString ExecutableFolder();
QString SamplesFolder();
