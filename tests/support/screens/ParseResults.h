#pragma once
// Parse results built by hand, for the tests of the screens that show them.
#include <string>
#include <utility>
#include <vector>

#include "parsing/CodeParser.h"

namespace tesmora::test {

// A result of the kind with its keys, values, actions (titles with their constants),
// information lines and the titles of its action sheet.
inline CodeParseResult makeResult(CodeContentType type, std::vector<std::string> keys, std::vector<std::string> values,
                                  std::vector<std::pair<std::string, CodeActionConstant>> actions,
                                  std::vector<std::string> info = {}, std::vector<std::string> sheet = {}) {
    CodeParseResult r;
    r.codeType = type;
    r.codeKeys = std::move(keys);
    r.codeValues = std::move(values);
    for (auto& [title, c] : actions) {
        r.codeActions.emplace_back(title);
        r.codeActionConstants.push_back(c);
    }
    for (std::string& text : info) r.codeInfo.emplace_back(std::move(text));
    for (std::string& title : sheet) r.codeActionSheet.emplace_back(std::move(title));
    return r;
}

}  // namespace tesmora::test
