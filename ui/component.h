// Base objects of the class layer: ownership, tags and event dispatch.
#pragma once

#include <functional>
#include <vector>

namespace ui {

class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

// A component frees the components it owns when it is freed, newest first.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* Owner);
    ~TComponent() override;

    TComponent* Owner() const { return owner_; }
    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }

protected:
    // Frees the owned components now; a backend calls it before it tears
    // down the native objects those components live in.
    void DestroyComponents();

private:
    TComponent* owner_;
    std::vector<TComponent*> owned_;
    int tag_ = 0;
};

// Runs an event handler; an exception that escapes it is shown by the
// application object and the message loop goes on.
void Dispatch(const TNotifyEvent& handler, TObject* Sender);

} // namespace ui
