// Ownership and event dispatch, shared by every backend: no platform API here.
#include "ui/component.h"

#include "ui/application.h"

#include <algorithm>
#include <exception>

namespace ui {

TComponent::TComponent(TComponent* Owner) : owner_(Owner) {
    if (owner_ != nullptr) {
        owner_->owned_.push_back(this);
    }
}

TComponent::~TComponent() {
    DestroyComponents();
    if (owner_ != nullptr) {
        auto& siblings = owner_->owned_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
}

void TComponent::DestroyComponents() {
    while (!owned_.empty()) {
        TComponent* child = owned_.back();
        owned_.pop_back();
        child->owner_ = nullptr;
        delete child;
    }
}

void ShowCurrentException() {
    if (Application == nullptr) {
        return;
    }
    try {
        throw;
    } catch (const std::exception& e) {
        Application->ShowException(e.what());
    } catch (...) {
        Application->ShowException("Unknown exception");
    }
}

void Dispatch(const TNotifyEvent& handler, TObject* Sender) {
    if (handler) {
        Guarded([&] { handler(Sender); });
    }
}

} // namespace ui
