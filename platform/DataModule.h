#pragma once

#include <QObject>

#include <string>

// A non-visual container of components. Its component name is its object name; its owner, when it
// has one, is its QObject parent.
class TDataModule : public QObject {
public:
    TDataModule(QObject* owner, const std::string& name) : QObject(owner)
    {
        setObjectName(QString::fromStdString(name));
    }

    std::string Name() const { return objectName().toStdString(); }
};
