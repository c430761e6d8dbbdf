/*
 * Holds one folder path for the whole process, empty until setProgramFolder() is called and ending
 * in "/" afterwards.
 */
#include "startup/program_folder.h"

namespace vl {
namespace {
QString& folder()
{
    static QString p;
    return p;
}
} // namespace

QString programFolder()
{
    return folder();
}

void setProgramFolder(const QString& f)
{
    folder() = f.endsWith(QLatin1Char('/')) ? f : f + QLatin1Char('/');
}

} // namespace vl
