#include "platform/ui/resources.h"

#include <QFile>
#include <QPixmap>
#include <QString>

const wchar_t* const RT_BITMAP = L"bitmap";
const wchar_t* const RT_ICON = L"icon";

// The resource file lives in a static library, so its registration must be referenced; the
// macro cannot be used inside a namespace.
static int RegisterResourceFile()
{
    Q_INIT_RESOURCE(resources);
    return 0;
}

static void InitResourcesOnce()
{
    static const int done = RegisterResourceFile();
    (void)done;
}

namespace {

// ":/res/<type>/<id>" for a type made of letters, digits and '_'; empty otherwise.
QString ResourcePath(UINT id, const std::wstring& type)
{
    if (type.empty())
        return QString();
    for (wchar_t c : type) {
        const bool plain =
            (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'_';
        if (!plain)
            return QString();
    }
    return QStringLiteral(":/res/%1/%2").arg(QString::fromStdWString(type).toLower()).arg(id);
}

} // namespace

QByteArray LoadResourceData(UINT id, const std::wstring& type)
{
    InitResourcesOnce();
    const QString path = ResourcePath(id, type);
    if (path.isEmpty())
        return QByteArray();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QImage LoadResourceImage(UINT id, const std::wstring& type)
{
    const QByteArray data = LoadResourceData(id, type);
    if (data.isEmpty())
        return QImage();
    return QImage::fromData(data);
}

QIcon LoadIconResource(UINT id)
{
    const QImage image = LoadResourceImage(id, RT_ICON);
    if (image.isNull())
        return QIcon();
    return QIcon(QPixmap::fromImage(image));
}
