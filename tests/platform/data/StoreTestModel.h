/*
 * Builds a small test model with one "Note" entity, opens a stack of coordinator and main-queue
 * context on an SQLite file with that model, and offers helpers to insert notes, fetch them and
 * read back their texts. openStack uses noteModel() unless a test passes another model. addNote
 * works on the context that openStack returns, and newestFirst and texts build and read a fetch on
 * that context. A store that fails to open does not end openStack: its message goes into
 * Stack::error.
 */
#pragma once
// A small model for the store's tests: "Note" with a text, a title, a time and a flag.
#include <memory>

#include "platform/data/Context.h"
#include "platform/data/FetchedResultsController.h"
#include "platform/data/Model.h"
#include "platform/data/PersistentStoreCoordinator.h"

namespace storetest {

using namespace platform::data;

// withFlag false drops the "flag" attribute and also passes 1 instead of 2 as the model's second
// argument, so the two shapes differ in that number as well as in their attributes.
inline std::shared_ptr<const ManagedObjectModel> noteModel(bool withFlag = true) {
    std::vector<AttributeDescription> attributes = {
        {"text", AttributeType::String},
        {"title", AttributeType::String},
        {"time", AttributeType::Double, true},
    };
    if (withFlag) attributes.push_back({"flag", AttributeType::Boolean});
    auto entity = std::make_shared<EntityDescription>("Note", attributes);
    return std::make_shared<ManagedObjectModel>(std::vector<std::shared_ptr<const EntityDescription>>{entity},
                                                withFlag ? 2 : 1);
}

struct Stack {
    std::shared_ptr<PersistentStoreCoordinator> coordinator;
    std::shared_ptr<Context> context;
    // Holds the message of a failed addSQLiteStore and stays empty when the store was added.
    std::optional<std::string> error;
};

inline Stack openStack(const std::filesystem::path& file, const StoreOptions& options = {},
                       std::shared_ptr<const ManagedObjectModel> model = noteModel()) {
    Stack s;
    s.coordinator = std::make_shared<PersistentStoreCoordinator>(model);
    // A failure is recorded, not returned early: the context is still made and attached, so a test
    // can check error and still hold a whole stack.
    if (auto added = s.coordinator->addSQLiteStore(file, options); !added) s.error = added.error().message;
    s.context = std::make_shared<Context>(ConcurrencyType::MainQueue);
    s.context->setPersistentStoreCoordinator(s.coordinator);
    return s;
}

inline std::shared_ptr<ManagedObject> addNote(Context& c, const std::string& text, double time,
                                              std::optional<std::string> title = std::nullopt) {
    auto o = c.insertNewObject("Note");
    o->setValueForKey("text", text);
    o->setValueForKey("time", time);
    // With no title the attribute is never set, so it keeps whatever insertNewObject gave it.
    if (title) o->setValueForKey("title", *title);
    return o;
}

inline FetchRequest newestFirst() {
    FetchRequest r("Note");
    // One descriptor on "time" with the flag false, which is the order the helper's name asks for:
    // newest first.
    r.sortDescriptors = {{"time", false}};
    return r;
}

inline std::vector<std::string> texts(const std::vector<std::shared_ptr<ManagedObject>>& objects) {
    std::vector<std::string> out;
    // A text that is absent or not a string reads as "<null>", so the result keeps one entry per
    // object and stays comparable element by element.
    for (const auto& o : objects) out.push_back(stringValue(o->valueForKey("text")).value_or("<null>"));
    return out;
}

}  // namespace storetest
