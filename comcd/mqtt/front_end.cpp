#include "comcd/mqtt/front_end.h"

#include "comcd/core/log.h"
#include "comcd/mqtt/bridge.h"

#include <utility>

namespace mqtt {

namespace {

class MqttFrontEnd final : public comcd::FrontEnd {
public:
    MqttFrontEnd(Settings settings, Unit unit)
        : settings_(std::move(settings)), unit_(std::move(unit)) {}

    ~MqttFrontEnd() override {
        bridge_.reset();
        if (queue_ != nullptr) {
            queue_->Forget(requester_);
        }
    }
    MqttFrontEnd(const MqttFrontEnd&) = delete;
    MqttFrontEnd& operator=(const MqttFrontEnd&) = delete;

    std::string Start(comcd::EventLoop& loop, comcd::UnitQueue& queue,
                      comcd::MacroPlayer& macros) override {
        queue_ = &queue;
        requester_ = queue.NewRequester();
        UnitAccess access;
        access.press = [&queue, requester = requester_](std::uint8_t command,
                                                        comcd::UnitQueue::Done done) {
            queue.Submit(requester, {command}, ReplyWait, std::move(done));
        };
        access.availability = [&queue] { return queue.Current(); };
        access.runMacro = [&macros](const std::string& name, comcd::MacroPlayer::Finished finished,
                                    std::string& whyNot) {
            return macros.Run(name, std::move(finished), whyNot);
        };
        bridge_ = std::make_unique<Bridge>(loop, settings_, unit_, comcd::Log, std::move(access));
        return bridge_->Start();
    }

    void AvailabilityChanged(const comcd::Availability& /*now*/) override {
        bridge_->AvailabilityChanged();
    }

    std::string Serves() const override {
        return "MQTT " + settings_.host + ':' + std::to_string(settings_.port) + " under " +
               settings_.prefix;
    }

    void Stop() override { bridge_->Stop(); }

private:
    Settings settings_;
    Unit unit_;
    comcd::UnitQueue* queue_ = nullptr;
    comcd::RequesterId requester_ = 0;
    std::unique_ptr<Bridge> bridge_;
};

class ForgetErrand final : public comcd::Errand {
public:
    ForgetErrand(Settings settings, Unit unit)
        : settings_(std::move(settings)), unit_(std::move(unit)) {}

    std::string Start(comcd::EventLoop& loop, std::function<void()> done) override {
        bridge_ = std::make_unique<Bridge>(loop, settings_, unit_, comcd::Log, UnitAccess{});
        return bridge_->Start(std::move(done));
    }

    std::string Goal() const override { return "the unit was removed"; }

private:
    Settings settings_;
    Unit unit_;
    std::unique_ptr<Bridge> bridge_;
};

std::vector<std::string> MacroNames(const macro::Book& book) {
    std::vector<std::string> names;
    for (const macro::Macro& m : book.All()) {
        names.push_back(m.name);
    }
    return names;
}

// The bridge's settings and its view of the unit; false with `error` set
// when the options cannot work.
bool Prepare(const comcd::Options& options, const comcd::UnitFacts& unit, Settings& settings,
             std::string& error) {
    error = MakeSettings(options.mqtt, unit.device, &settings);
    return error.empty();
}

} // namespace

std::unique_ptr<comcd::FrontEnd> MakeFrontEnd(const comcd::Options& options,
                                              const comcd::UnitFacts& unit, std::string& error) {
    Settings settings;
    if (!options.mqtt.Enabled() || options.mqtt.forget ||
        !Prepare(options, unit, settings, error)) {
        return nullptr;
    }
    return std::make_unique<MqttFrontEnd>(std::move(settings),
                                          Unit{unit.name, unit.device, unit.version, unit.captions,
                                               unit.linuxNames, MacroNames(unit.macros)});
}

std::unique_ptr<comcd::Errand> MakeForgetErrand(const comcd::Options& options,
                                                const comcd::UnitFacts& unit, std::string& error) {
    Settings settings;
    if (!options.mqtt.Enabled() || !options.mqtt.forget ||
        !Prepare(options, unit, settings, error)) {
        return nullptr;
    }
    return std::make_unique<ForgetErrand>(std::move(settings),
                                          Unit{unit.name, unit.device, unit.version, unit.captions,
                                               unit.linuxNames, MacroNames(unit.macros)});
}

} // namespace mqtt
