/*
 * Holds the template's object tree. Each object owns its children and records its parent. Name
 * lookup searches that tree depth first, ignoring letter case.
 */
#include "ReportObjects.h"

TfrxComponent::~TfrxComponent() = default;

void TfrxComponent::adopt(std::unique_ptr<TfrxComponent> object)
{
    object->m_parent = this;
    m_objects.push_back(std::move(object));
}

TfrxComponent *TfrxComponent::FindObject(const QString &name) const
{
    if (name.isEmpty())
        return nullptr;
    // Each child's own subtree is searched before its later siblings.
    for (const std::unique_ptr<TfrxComponent> &object : m_objects) {
        if (object->Name().compare(name, Qt::CaseInsensitive) == 0)
            return object.get();
        if (TfrxComponent *found = object->FindObject(name))
            return found;
    }
    return nullptr;
}
