// The manager: one light style, current unless switched off; GetVisualStyleManager answers it
// unless the manager is switched off.
#include "light_style.h"
#include "skinhub/skinhub.h"

namespace skinhub {

namespace {

// Both switches leave the single instance in place and change what later calls answer. A pointer
// handed out earlier keeps pointing to the same object, which lives until the program ends.
class Manager final : public VtrTheming::IVisualStyleManager {
public:
    HRESULT Reserved1() override { return E_NOTIMPL; }
    HRESULT Reserved2() override { return E_NOTIMPL; }
    VtrTheming::IVisualStyle* GetCurrentVisualStyle() override {
        // The style is a member of the manager, so the caller gets a borrowed pointer and must not
        // delete it.
        return m_style_available ? &m_style : nullptr;
    }
    HRESULT Reserved4() override { return E_NOTIMPL; }
    HRESULT Reserved5() override { return E_NOTIMPL; }
    HRESULT Reserved6() override { return E_NOTIMPL; }
    HRESULT Reserved7() override { return E_NOTIMPL; }
    HRESULT Reserved8() override { return E_NOTIMPL; }
    HRESULT Reserved9() override { return E_NOTIMPL; }

    bool m_available = true;
    bool m_style_available = true;

private:
    LightStyle m_style;
};

Manager& manager() {
    static Manager instance;
    return instance;
}

}  // namespace

// The setters go through manager() and not GetVisualStyleManager(), which answers null once the
// manager is off and could then not be used to switch it on again.
void setManagerAvailable(bool available) { manager().m_available = available; }

void setStyleAvailable(bool available) { manager().m_style_available = available; }

void resetSwitches() {
    setManagerAvailable(true);
    setStyleAvailable(true);
}

}  // namespace skinhub

VtrTheming::IVisualStyleManager* GetVisualStyleManager() {
    skinhub::Manager& instance = skinhub::manager();
    return instance.m_available ? &instance : nullptr;
}
