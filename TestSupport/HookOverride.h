#pragma once
// Changes entries of one hook table for the life of the object and puts the
// whole table back after, so a test's hooks never leak into the next test:
//     HookOverride<&GetSerializeHooks, &SetSerializeHooks> hooks;
//     hooks.Edit([](SerializeHooks& h) { h.objectDestroyed = &OnDestroyed; });
#include <type_traits>
#include <utility>

template<auto Get, auto Set>
class HookOverride
{
public:
    using Table = std::decay_t<decltype(Get())>;

    HookOverride() : m_Saved(Get()) {}
    template<class Edit>
    explicit HookOverride(Edit&& edit) : HookOverride()
    {
        this->Edit(std::forward<Edit>(edit));
    }
    ~HookOverride() { Set(m_Saved); }
    HookOverride(const HookOverride&) = delete;
    HookOverride& operator=(const HookOverride&) = delete;

    template<class EditFunction>
    void Edit(EditFunction&& edit)
    {
        Table table = Get();
        edit(table);
        Set(table);
    }
    // Puts the table back as it was when the override was made.
    void Restore() { Set(m_Saved); }

private:
    Table m_Saved;
};
