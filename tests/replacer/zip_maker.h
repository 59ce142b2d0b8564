#pragma once
// Builds small zip archives for the replacer's tests.
#include <QByteArray>
#include <QString>
#include <vector>

namespace tvtest {

struct ZipEntry {
    QString name;
    QByteArray content;
    bool symlink = false; // stored with the Unix symbolic-link mode; content is the target
    unsigned mode = 0644; // Unix permission bits; 0: none, as archives made on Windows have
};

enum class ZipNames { Utf8, Gbk }; // Gbk: GBK bytes without the UTF-8 flag

void MakeZip(const QString& path, const std::vector<ZipEntry>& entries, ZipNames names = ZipNames::Utf8);

} // namespace tvtest
