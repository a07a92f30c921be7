#pragma once
// Holds one BeginUpdate of anything with a BeginUpdate/EndUpdate pair (a grid view, its footer
// summary) for the guard's life, so the closing EndUpdate runs on every path out of the scope, an
// exception included: a view left in its update would take no column change again.

template <class T>
class UpdateGuard
{
public:
    explicit UpdateGuard(T &target) : m_target(target) { m_target.BeginUpdate(); }
    ~UpdateGuard() { m_target.EndUpdate(); }
    UpdateGuard(const UpdateGuard &) = delete;
    UpdateGuard &operator=(const UpdateGuard &) = delete;

private:
    T &m_target;
};
