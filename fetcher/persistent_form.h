#pragma once

#include "persistent_state.h"

#include <QWidget>

namespace vl {

// A window that remembers its bounds and chosen component values between runs, in the INI file
// beside the program file, section = the form's object name. A derived form builds its
// components, publishes them, then calls restoreFormState(); its create handler runs after that.
// The state is written once, by SaveFormState() from the derived form's destructor, while the
// components it published still exist.
class TPersistentForm : public QWidget
{
    Q_OBJECT
public:
    QString fileName() const { return fileName_; }
    QString section() const { return section_; }

    // Writes the bounds and the kept values; false (and the error notice) when the file could
    // not be written. The whole file is replaced at once, so a failed save leaves the old one.
    bool SaveFormState();

protected:
    explicit TPersistentForm(QWidget* parent = nullptr);

    // Registers a component, in creation order.
    void publish(PublishedComponent component);
    // Fills the name list, settles the file and section, and applies the kept state.
    void restoreFormState();

    virtual void InitPersistedProps();
    virtual bool IsPersistedProp(const QString& className, const QString& propertyName) const;
    virtual void LoadComponentProps(const IniFile& ini);
    virtual void SaveComponentProps(IniFile& ini);

    PersistedNames& persistedNames() { return persistedNames_; }
    // A derived form may choose its file in InitPersistedProps.
    void setFileName(const QString& path) { fileName_ = path; }

private:
    QString fileName_;
    QString section_;
    PersistedNames persistedNames_;
    QList<PublishedComponent> components_;
};

} // namespace vl
