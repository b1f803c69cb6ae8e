#include "host/documents.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "host/text_conversion.h"

std::optional<QString> ReadScriptFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes.remove(0, 3);
    }
    return QString::fromStdU16String(Utf8ToWide(bytes.toStdString()));
}

bool WriteScriptFile(const QString& path, const QString& text) {
    const QString folder = QFileInfo(path).absolutePath();
    QDir().mkpath(folder);  // a failure here shows up when the file is opened
    QSaveFile file(path);
    file.setDirectWriteFallback(true);  // used only when no file can be made beside it
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    const std::string bytes = WideToUtf8(text.toStdU16String());
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QString DefaultSaveName(const QString& documentPath, const QString& displayName) {
    if (!documentPath.isEmpty()) {
        return FileNameOf(documentPath);
    }
    if (!displayName.isEmpty()) {
        QString name = displayName;
        name.replace(u' ', u'-');
        return name + QStringLiteral(".ne");
    }
    return QStringLiteral("nerl-script.ne");
}

QString FileNameOf(const QString& path) { return QFileInfo(path).fileName(); }

QString DialogFolder(const QString& documentPath) {
    return documentPath.isEmpty() ? SamplesFolder() : QFileInfo(documentPath).absolutePath();
}

QString ExecutableFolder() { return QCoreApplication::applicationDirPath(); }

QString SamplesFolder() { return QDir(ExecutableFolder()).filePath(QStringLiteral("samples")); }
