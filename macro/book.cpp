#include "macro/book.h"

#include "keypad/caption_table.h"
#include "macro/expand.h"
#include "macro/steps.h"

#include <unordered_map>

namespace macro {

namespace {

std::string Where(const std::string& file, std::size_t line) {
    return file + ":" + std::to_string(line) + ": ";
}

} // namespace

Book::Book(const std::string& file, const Section& section, const KeyNames& keys, unsigned gapMs)
    : gapMs_(gapMs) {
    std::unordered_map<std::string, std::size_t> index;
    // A step names only macros whose name is one: one refused for its name
    // (a key's name, two words) hides nothing, so the key it shadows still
    // means the key in every other macro.
    std::unordered_map<std::string, std::size_t> steps;
    std::vector<Definition> definitions;
    for (std::size_t i = 0; i < section.entries.size(); ++i) {
        const Entry& entry = section.entries[i];
        index.emplace(keypad::NameKey(entry.name), i);
        Definition definition;
        definition.name = entry.name;
        definition.error = NameFault(entry.name, keys);
        if (definition.error.empty()) {
            steps.emplace(keypad::NameKey(entry.name), i);
        }
        definitions.push_back(std::move(definition));
    }
    const MacroIndex find = [&steps](std::string_view name) -> std::optional<std::size_t> {
        const auto found = steps.find(keypad::NameKey(name));
        return found != steps.end() ? std::optional<std::size_t>(found->second) : std::nullopt;
    };
    for (std::size_t i = 0; i < section.entries.size(); ++i) {
        const Entry& entry = section.entries[i];
        Definition& definition = definitions[i];
        if (definition.error.empty()) {
            WrittenSteps written = ParseSteps(entry.value, keys, find);
            definition.steps = std::move(written.steps);
            definition.error = std::move(written.error);
        }
    }
    std::vector<Expansion> expansions = Expand(definitions, gapMs);
    for (std::size_t i = 0; i < section.entries.size(); ++i) {
        const Entry& entry = section.entries[i];
        Macro macro;
        macro.name = entry.name;
        macro.line = entry.line;
        if (expansions[i].error.empty()) {
            macro.plan = std::move(expansions[i].plan);
        } else {
            macro.error = Where(file, entry.line) + entry.name + ": " + expansions[i].error;
            faults_.push_back(macro.error);
        }
        macros_.push_back(std::move(macro));
    }
    for (const Entry& entry : section.repeated) {
        const std::size_t first = section.entries[index.at(keypad::NameKey(entry.name))].line;
        faults_.push_back(Where(file, entry.line) + entry.name +
                          ": defined again; the one on line " + std::to_string(first) + " counts");
    }
    if (section.leftOut > 0) {
        faults_.push_back(file + ": more than " + std::to_string(MaxMacros) + " macros; " +
                          std::to_string(section.leftOut) + " left out");
    }
}

const Macro* Book::Find(std::string_view name) const {
    const std::string key = keypad::NameKey(name);
    for (const Macro& macro : macros_) {
        if (keypad::NameKey(macro.name) == key) {
            return &macro;
        }
    }
    return nullptr;
}

} // namespace macro
