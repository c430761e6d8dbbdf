/*
 * Ties a window's bounds and its published component values to one section of an INI file. The
 * derived form first fills the component list through publish; restoreFormState then settles the
 * name list, file and section and applies what was stored. SaveFormState writes to the file name
 * settled there, so it has to run after restoreFormState.
 */
#include "persistent_form.h"

#include "error_notice.h"

#include <QCoreApplication>

namespace vl {

TPersistentForm::TPersistentForm(QWidget* parent) : QWidget(parent) {}

void TPersistentForm::publish(PublishedComponent component)
{
    components_.append(std::move(component));
}

void TPersistentForm::InitPersistedProps()
{
    for (const char* name : {"Text", "Checked", "Position", "InitialDir", "FileName"})
        persistedNames_.add(QLatin1String(name));
}

bool TPersistentForm::IsPersistedProp(const QString& className, const QString& propertyName) const
{
    return persistedNames_.isPersisted(className, propertyName);
}

void TPersistentForm::LoadComponentProps(const IniFile& ini)
{
    loadComponentValues(ini, section_, components_, [this](const QString& c, const QString& p) {
        return IsPersistedProp(c, p);
    });
}

void TPersistentForm::SaveComponentProps(IniFile& ini)
{
    saveComponentValues(ini, section_, components_, [this](const QString& c, const QString& p) {
        return IsPersistedProp(c, p);
    });
}

void TPersistentForm::restoreFormState()
{
    // Cleared first, so that a name present after InitPersistedProps is one chosen during that
    // call; if it is still empty, the default path is used.
    fileName_.clear();
    section_.clear();
    InitPersistedProps();
    if (fileName_.isEmpty())
        fileName_ = persistentIniPath(QCoreApplication::applicationDirPath() + QLatin1Char('/'),
                                      applicationTitleFor(QCoreApplication::applicationFilePath()));
    section_ = objectName();

    IniFile ini;
    ini.load(fileName_); // no file yet: nothing is restored
    const FormBounds b = readFormBounds(ini, section_);
    LoadComponentProps(ini);
    // Each bound is applied by itself: a stored top without a left moves the window vertically and
    // keeps its x.
    if (b.top != 0)
        move(x(), b.top);
    if (b.left != 0)
        move(b.left, y());
    if (b.width != 0)
        resize(b.width, height());
    if (b.height != 0)
        resize(width(), b.height);
}

bool TPersistentForm::SaveFormState()
{
    section_ = objectName();
    IniFile ini;
    // The old contents are read first because save replaces the whole file; entries this form does
    // not write now would otherwise be lost.
    ini.load(fileName_);
    writeFormBounds(ini, section_, {y(), x(), width(), height()});
    SaveComponentProps(ini);
    if (!ini.save(fileName_)) {
        showErrorNotice(QStringLiteral("Unable to write to %1").arg(fileName_));
        return false;
    }
    return true;
}

} // namespace vl
