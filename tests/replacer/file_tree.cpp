/*
 * Writes a FileTree to disk and reads a folder back into the same map, keyed by path relative to
 * the root, so a test can compare a whole folder with one map.
 */
#include "tests/replacer/file_tree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace tvtest {

void WriteTree(const QString& root, const FileTree& tree)
{
    for (const auto& [name, content] : tree) {
        const QString path = root + '/' + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // A failed open or a short write throws, so setup stops instead of leaving a half-written
        // tree.
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            throw std::runtime_error("cannot write " + path.toStdString());
    }
}

FileTree ReadTree(const QString& root)
{
    FileTree tree;
    // Hidden and system files are listed and folders are only walked, so an empty folder leaves no
    // entry.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        tree[QDir(root).relativeFilePath(path)] = file.readAll();
    }
    return tree;
}

} // namespace tvtest
