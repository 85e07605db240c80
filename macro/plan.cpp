#include "macro/plan.h"

namespace macro {

namespace {

void Add(std::vector<Step>& plan, const Step& step) {
    if (step.kind == Step::Kind::Pause) {
        if (step.ms == 0) {
            return;
        }
        if (!plan.empty() && plan.back().kind == Step::Kind::Pause) {
            plan.back().ms += step.ms;
            return;
        }
    }
    plan.push_back(step);
}

} // namespace

void Join(std::vector<Step>& plan, const std::vector<Step>& more, unsigned gapMs) {
    if (more.empty()) {
        return;
    }
    if (!plan.empty() && plan.back().kind == Step::Kind::Send &&
        more.front().kind == Step::Kind::Send) {
        Add(plan, {Step::Kind::Pause, 0, gapMs});
    }
    for (const Step& step : more) {
        Add(plan, step);
    }
}

std::size_t SendCount(const std::vector<Step>& plan) {
    std::size_t sends = 0;
    for (const Step& step : plan) {
        sends += step.kind == Step::Kind::Send ? 1 : 0;
    }
    return sends;
}

std::string PlanSummary(const std::vector<Step>& plan) {
    const std::size_t sends = SendCount(plan);
    unsigned long ms = 0;
    for (const Step& step : plan) {
        ms += step.kind == Step::Kind::Pause ? step.ms : 0;
    }
    std::string text = std::to_string(sends) + (sends == 1 ? " send" : " sends");
    if (ms > 0) {
        const unsigned long tenths = (ms + 50) / 100;
        text += ", " + std::to_string(tenths / 10) +
                (tenths % 10 != 0 ? "." + std::to_string(tenths % 10) : "") + " s of pauses";
    }
    return text;
}

} // namespace macro
