#include "macro/expand.h"

#include <algorithm>

namespace macro {

namespace {

// A macro's steps in a row: sends, waits, and at each boundary between two
// of a macro's own steps the gap in force there.
struct Token {
    enum class Kind { Send, Wait, Gap };
    Kind kind;
    int key;
    unsigned ms;
};

class Expander {
public:
    Expander(const std::vector<Definition>& definitions, unsigned gapMs)
        : definitions_(definitions), gapMs_(gapMs), state_(definitions.size(), State::Unvisited),
          fault_(definitions.size()), height_(definitions.size(), 0),
          deepest_(definitions.size(), 0), empty_(definitions.size(), -1) {}

    std::vector<Expansion> Run() {
        std::vector<Expansion> result(definitions_.size());
        std::vector<std::size_t> stack;
        for (std::size_t i = 0; i < definitions_.size(); ++i) {
            if (state_[i] == State::Unvisited) {
                Visit(i, stack);
            }
        }
        for (std::size_t i = 0; i < definitions_.size(); ++i) {
            result[i].error = fault_[i];
            if (result[i].error.empty()) {
                std::vector<Token> tokens;
                Count count;
                if (Emit(i, tokens, count)) {
                    result[i].plan = Plan(tokens);
                } else {
                    result[i].error = "comes to more than " + std::to_string(MaxSends) +
                                      (count.sends > MaxSends ? " sends" : " waits");
                }
            }
        }
        return result;
    }

private:
    // Fills fault_ and height_ of macro `i` and of every macro it uses.
    // `stack` holds the macros being looked at, the outermost first.
    void Visit(std::size_t i, std::vector<std::size_t>& stack) {
        const Definition& definition = definitions_[i];
        state_[i] = State::Visiting;
        fault_[i] = definition.error;
        height_[i] = 1;
        stack.push_back(i);
        for (const Written& step : definition.steps) {
            if (step.kind != Written::Kind::Macro || !fault_[i].empty()) {
                continue;
            }
            const std::size_t used = step.macro;
            if (state_[used] == State::Visiting) {
                Cycle(stack, used);
                continue;
            }
            if (state_[used] == State::Unvisited) {
                Visit(used, stack);
            }
            if (!fault_[i].empty()) {
                continue; // a cycle through it was found meanwhile
            }
            if (!fault_[used].empty()) {
                fault_[i] = "uses " + definitions_[used].name + ", which is refused";
            } else if (height_[used] + 1 > height_[i]) {
                height_[i] = height_[used] + 1;
                deepest_[i] = used;
            }
        }
        if (fault_[i].empty() && height_[i] > MaxDepth) {
            std::string chain = definitions_[i].name;
            for (std::size_t at = i; height_[at] > 1;) {
                at = deepest_[at];
                chain += " -> " + definitions_[at].name;
            }
            fault_[i] = "nested more than " + std::to_string(MaxDepth) + " deep: " + chain;
        }
        stack.pop_back();
        state_[i] = State::Done;
    }

    // Every macro of the cycle that closes at `back` is refused, each told
    // the cycle from its own name.
    void Cycle(const std::vector<std::size_t>& stack, std::size_t back) {
        const auto from = std::find(stack.begin(), stack.end(), back);
        const std::vector<std::size_t> ring(from, stack.end());
        for (std::size_t k = 0; k < ring.size(); ++k) {
            std::string text = "a cycle: ";
            for (std::size_t n = 0; n <= ring.size(); ++n) {
                text += (n == 0 ? "" : " -> ") + definitions_[ring[(k + n) % ring.size()]].name;
            }
            fault_[ring[k]] = text;
        }
    }

    struct Count {
        std::size_t sends = 0;
        std::size_t waits = 0;
    };

    // Whether macro `i` spells out to no send and no wait at all (gaps only).
    bool Empty(std::size_t i) {
        if (empty_[i] < 0) {
            const auto& steps = definitions_[i].steps;
            empty_[i] = std::all_of(steps.begin(), steps.end(), [this](const Written& step) {
                return step.kind == Written::Kind::Gap ||
                       (step.kind == Written::Kind::Macro && Empty(step.macro));
            });
        }
        return empty_[i] != 0;
    }

    // Appends macro `i`'s tokens; false once they come to more than MaxSends
    // sends or waits. A macro of nothing but gaps adds nothing, so the work
    // stays bounded by the sends and waits however the macros nest.
    bool Emit(std::size_t i, std::vector<Token>& tokens, Count& count) {
        unsigned gap = gapMs_;
        bool first = true;
        for (const Written& step : definitions_[i].steps) {
            if (step.kind == Written::Kind::Gap ||
                (step.kind == Written::Kind::Macro && Empty(step.macro))) {
                if (step.kind == Written::Kind::Gap) {
                    gap = step.ms;
                }
                continue;
            }
            for (unsigned n = 0; n < step.times; ++n) {
                if (!first) {
                    tokens.push_back({Token::Kind::Gap, 0, gap});
                }
                first = false;
                if (step.kind == Written::Kind::Macro) {
                    if (!Emit(step.macro, tokens, count)) {
                        return false;
                    }
                } else if (step.kind == Written::Kind::Wait) {
                    tokens.push_back({Token::Kind::Wait, 0, step.ms});
                    ++count.waits;
                } else {
                    tokens.push_back({Token::Kind::Send, step.key, 0});
                    ++count.sends;
                }
                if (count.sends > MaxSends || count.waits > MaxSends) {
                    return false;
                }
            }
        }
        return true;
    }

    // Between two sends: the waits, or else the gap; at the ends the waits.
    static std::vector<Step> Plan(const std::vector<Token>& tokens) {
        std::vector<Step> plan;
        unsigned waited = 0;
        bool anyWait = false;
        unsigned gap = 0;
        bool gapSeen = false;
        bool sent = false;
        const auto pause = [&plan](unsigned ms) {
            if (ms == 0) {
                return; // "wait 0": the next send follows at once
            }
            if (!plan.empty() && plan.back().kind == Step::Kind::Pause) {
                plan.back().ms += ms;
            } else {
                plan.push_back({Step::Kind::Pause, 0, ms});
            }
        };
        for (const Token& token : tokens) {
            switch (token.kind) {
            case Token::Kind::Wait:
                waited += token.ms;
                anyWait = true;
                break;
            case Token::Kind::Gap:
                gap = std::max(gap, token.ms);
                gapSeen = true;
                break;
            case Token::Kind::Send:
                if (anyWait) {
                    pause(waited);
                } else if (sent && gapSeen) {
                    pause(gap);
                }
                plan.push_back({Step::Kind::Send, token.key, 0});
                sent = true;
                waited = 0;
                anyWait = false;
                gap = 0;
                gapSeen = false;
                break;
            }
        }
        if (anyWait) {
            pause(waited);
        }
        return plan;
    }

    enum class State { Unvisited, Visiting, Done };

    const std::vector<Definition>& definitions_;
    unsigned gapMs_;
    std::vector<State> state_;
    std::vector<std::string> fault_;
    std::vector<std::size_t> height_;  // 1: uses no macro
    std::vector<std::size_t> deepest_; // the used macro that makes the height
    std::vector<int> empty_;           // -1 not yet known, else Empty()
};

} // namespace

std::vector<Expansion> Expand(const std::vector<Definition>& definitions, unsigned gapMs) {
    return Expander(definitions, gapMs).Run();
}

} // namespace macro
