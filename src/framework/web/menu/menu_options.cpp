/*
 * Turns the JSON a page sends into menu entries, either by finding one the page already holds or
 * by building a new one from its options. A list goes through items_of, item_of and build, which
 * calls items_of again for a submenu, so the depth passed along is what bounds the recursion.
 * Failures travel back as a text that the first caller to see one returns at once. Going the other
 * way, an entry is given a resource number if it lacks a live one and is written as JSON.
 */
#include "framework/web/menu/menu_options.hpp"

#include <limits>

#include "framework/web/menu/menu_tree.hpp"
#include "json/writer.hpp"

namespace velloquin::framework::web {
namespace {

using Reason = std::unexpected<std::string>;

// Reads the members of one options object; every reason names the member, and for an entry
// inside an items list, where it is ("items[2].text must be a text").
class Options {
 public:
  // A missing value or one that is no object leaves object_ null, and every member then reads as
  // absent. The value is not copied, so it must outlive this reader.
  Options(const json::Value* value, std::string where) : where_(std::move(where)) {
    if (value != nullptr && value->is_object()) object_ = &value->as_object();
  }

  // A member that is null counts as absent, so {"text": null} and {} read alike everywhere below.
  const json::Value* find(std::string_view key) const {
    if (object_ == nullptr) return nullptr;
    const auto it = object_->find(key);
    return it == object_->end() || it->second.is_null() ? nullptr : &it->second;
  }

  std::string name(std::string_view key) const { return where_ + std::string(key); }
  // With where_ "items[2]." and key "text", the reason starts "items[2].text".
  std::string fault(std::string_view key, std::string_view what) const { return name(key) + " " + std::string(what); }

  // Three outcomes: an error for a wrong type, an empty optional for an absent member, and the
  // text itself. Callers must test the outer result before the inner one.
  std::expected<std::optional<std::string>, std::string> text(std::string_view key) const {
    const json::Value* v = find(key);
    if (v == nullptr) return std::optional<std::string>();
    if (!v->is_string()) return Reason(fault(key, "must be a text"));
    return std::optional<std::string>(v->as_string());
  }

  std::expected<bool, std::string> flag(std::string_view key, bool fallback) const {
    const json::Value* v = find(key);
    if (v == nullptr) return fallback;
    if (!v->is_bool()) return Reason(fault(key, "must be a boolean"));
    return v->as_bool();
  }

  const std::string& where() const { return where_; }

 private:
  const json::Object* object_ = nullptr;
  std::string where_;
};

// Accepts only numbers the JSON reader classed as unsigned integers, so negatives and fractions
// fail. The limit makes a later cast to 32 bits lossless.
std::expected<std::uint64_t, std::string> resource_number(const json::Value& value, std::string_view what) {
  if (!value.is_number() || value.as_number().cls != json::NumberClass::unsigned_integer ||
      value.as_number().u > std::numeric_limits<std::uint32_t>::max())
    return Reason(std::string(what) + " must be a resource number");
  return value.as_number().u;
}

// An absent value gives empty metadata, not an error, which is how a plain "About" is read.
std::expected<AboutMetadata, std::string> about_metadata(const json::Value* value, const std::string& where) {
  AboutMetadata about;
  if (value == nullptr) return about;
  if (!value->is_object()) return Reason(where + " must be an object");
  // The added dot continues the path, as in "items[2].item.About.name must be a text".
  const Options options(value, where + ".");
  // Pairs each JSON key with the member it fills, so one loop reads them all. Only the key
  // "websiteLabel" is spelled differently from its member.
  const std::pair<std::string_view, std::optional<std::string>*> texts[] = {
      {"name", &about.name},       {"version", &about.version}, {"comments", &about.comments},
      {"copyright", &about.copyright}, {"license", &about.license}, {"website", &about.website},
      {"websiteLabel", &about.website_label}};
  for (const auto& [key, out] : texts) {
    auto text = options.text(key);
    if (!text) return Reason(std::move(text.error()));
    *out = std::move(*text);
  }
  if (const json::Value* authors = options.find("authors")) {
    if (!authors->is_array()) return Reason(options.fault("authors", "must be a list of texts"));
    for (const json::Value& author : authors->as_array()) {
      // One author of the wrong type refuses the whole list.
      if (!author.is_string()) return Reason(options.fault("authors", "must be a list of texts"));
      about.authors.push_back(author.as_string());
    }
  }
  return about;
}

// Accepts the item as a name or as an object with one member, whose key is the name and whose
// value holds the details. The entry is changed only once the name has been recognized.
std::expected<void, std::string> read_predefined(MenuEntry& entry, const Options& options) {
  const json::Value* item = options.find("item");
  if (item == nullptr) return Reason(options.fault("item", "is required for a predefined item"));
  const json::Value* metadata = nullptr;
  std::string name;
  if (item->is_string()) {
    name = item->as_string();
  } else if (item->is_object() && item->as_object().size() == 1) {
    name = item->as_object().begin()->first;
    // A null detail is treated as none, so {"About": null} means the same as "About".
    metadata = item->as_object().begin()->second.is_null() ? nullptr : &item->as_object().begin()->second;
  } else {
    return Reason(options.fault("item", "must name a predefined item"));
  }
  const auto predefined = predefined_item_named(name);
  if (!predefined) return Reason(options.fault("item", "names no predefined item: " + name));
  // {"Copy": {}} is refused here, while {"Copy": null} passes because its details were dropped
  // above.
  if (metadata != nullptr && *predefined != PredefinedItem::about)
    return Reason(options.fault("item", "carries details only for About"));
  entry.predefined = *predefined;
  auto about = about_metadata(metadata, options.name("item") + ".About");
  if (!about) return Reason(std::move(about.error()));
  entry.about = std::move(*about);
  return {};
}

// The order of the tests decides when several members are present: options with both "items" and
// "checked" make a Submenu. An empty items list still counts as present.
std::optional<MenuKind> inferred_kind(const Options& options) {
  if (options.find("items") != nullptr) return MenuKind::submenu;
  if (options.find("item") != nullptr) return MenuKind::predefined;
  if (options.find("checked") != nullptr) return MenuKind::check;
  if (options.find("icon") != nullptr) return MenuKind::icon;
  return MenuKind::item;
}

// Declared ahead because build, item_of and items_of call one another.
std::expected<std::shared_ptr<MenuEntry>, std::string> build(MenuKind kind, const Options& options,
                                                             const ResourceTable& resources, std::size_t depth);

// An array can only be a reference to a held entry, and an object can only describe a new one. The
// inferred kind stands unless the options name one.
std::expected<std::shared_ptr<MenuEntry>, std::string> item_of(const json::Value& value, const std::string& where,
                                                               const ResourceTable& resources, std::size_t depth) {
  if (value.is_array()) return held_menu_entry(value, resources);
  if (!value.is_object()) return Reason(where + " must be a held item [rid, kind] or the options of a new one");
  const Options options(&value, where + ".");
  std::optional<MenuKind> kind = inferred_kind(options);
  auto named = options.text("kind");
  if (!named) return Reason(std::move(named.error()));
  if (*named) {
    kind = menu_kind_named(**named);
    // A Menu is a root and cannot sit inside a list, so it is refused along with unknown names.
    if (!kind || *kind == MenuKind::menu)
      return Reason(options.fault("kind", "names no kind of item: " + **named));
  }
  return build(*kind, options, resources, depth);
}

// Accepts a single item or a list and returns a vector for both. An empty list gives an empty
// vector, and the first bad item ends the reading.
std::expected<std::vector<std::shared_ptr<MenuEntry>>, std::string> items_of(const json::Value& value,
                                                                             const std::string& where,
                                                                             const ResourceTable& resources,
                                                                             std::size_t depth) {
  // Checked before any child is read, so deeply nested input stops here and does not use up the
  // stack.
  if (depth > kMenuNestingLimit) return Reason("menus nest at most " + std::to_string(kMenuNestingLimit) + " deep");
  std::vector<std::shared_ptr<MenuEntry>> items;
  // One held item [rid, kind] is a list too: its first member tells it apart.
  const bool one_held = value.is_array() && !value.as_array().empty() && value.as_array().front().is_number();
  if (!value.is_array() || one_held) {
    auto item = item_of(value, where, resources, depth);
    if (!item) return Reason(std::move(item.error()));
    items.push_back(std::move(*item));
    return items;
  }
  for (std::size_t i = 0; i < value.as_array().size(); ++i) {
    // The index goes into the path, so the second child of the first submenu is reported as
    // "items[0].items[1]".
    auto item = item_of(value.as_array()[i], where + "[" + std::to_string(i) + "]", resources, depth);
    if (!item) return Reason(std::move(item.error()));
    items.push_back(std::move(*item));
  }
  return items;
}

// Reads what the kind uses and skips the rest without checking it: a bad "checked" on a MenuItem
// goes unnoticed. The entry is handed out only when everything has been read.
std::expected<std::shared_ptr<MenuEntry>, std::string> build(MenuKind kind, const Options& options,
                                                             const ResourceTable& resources, std::size_t depth) {
  auto entry = std::make_shared<MenuEntry>();
  entry->kind = kind;
  auto id = options.text("id");
  if (!id) return Reason(std::move(id.error()));
  // The fallback is evaluated even when the page gave an identifier, so made-up numbers can have
  // gaps.
  entry->id = id->value_or(new_menu_id());
  if (kind == MenuKind::menu) {
    // A top-level menu has nothing of its own beyond its items.
  } else if (kind == MenuKind::predefined) {
    if (auto read = read_predefined(*entry, options); !read) return Reason(std::move(read.error()));
    auto text = options.text("text");
    if (!text) return Reason(std::move(text.error()));
    // An empty text marks a predefined item without a label of its own; unlike other items, it
    // need not have one.
    entry->text = text->value_or("");
  } else {
    auto text = options.text("text");
    if (!text) return Reason(std::move(text.error()));
    // Only an absent text is refused; an empty string is accepted.
    if (!*text) return Reason(options.fault("text", "is required"));
    entry->text = std::move(**text);
    auto enabled = options.flag("enabled", true);
    if (!enabled) return Reason(std::move(enabled.error()));
    entry->enabled = *enabled;
  }
  if (kind == MenuKind::item || kind == MenuKind::check || kind == MenuKind::icon) {
    auto accelerator = options.text("accelerator");
    if (!accelerator) return Reason(std::move(accelerator.error()));
    if (*accelerator) {
      auto parsed = parse_accelerator(**accelerator);
      if (!parsed) return Reason(options.fault("accelerator", "is not understood: " + parsed.error()));
      entry->accelerator = std::move(*parsed);
    }
  }
  if (kind == MenuKind::check) {
    auto checked = options.flag("checked", false);
    if (!checked) return Reason(std::move(checked.error()));
    entry->checked = *checked;
  }
  if (kind == MenuKind::icon) {
    if (const json::Value* icon = options.find("icon")) {
      auto rid = resource_number(*icon, options.name("icon"));
      if (!rid) return Reason(std::move(rid.error()));
      entry->icon = resources.image(static_cast<std::uint32_t>(*rid));
      // A number that names no image fails the whole entry, whereas leaving "icon" out makes an
      // Icon entry without a picture.
      if (!entry->icon) return Reason("there is no image resource " + std::to_string(*rid));
    }
  }
  if (kind == MenuKind::menu || kind == MenuKind::submenu) {
    if (const json::Value* items = options.find("items")) {
      // Each level adds one, so a menu built at depth 1 reads its own items at depth 2.
      auto children = items_of(*items, options.name("items"), resources, depth + 1);
      if (!children) return Reason(std::move(children.error()));
      // The children are attached only after this list has been read in full. insert_items can
      // refuse them, and the new entry is then dropped.
      if (auto put = insert_items(entry, *children, 0); !put) return Reason(std::move(put.error()));
    }
  }
  return entry;
}

}  // namespace

std::expected<std::shared_ptr<MenuEntry>, std::string> new_menu_entry(MenuKind kind, const json::Value* options,
                                                                      const ResourceTable& resources) {
  // An absent or null options value is allowed and gives defaults, which suffices for a Menu but
  // fails for a MenuItem, whose text is required. The empty path makes reasons start at the member
  // name.
  if (options != nullptr && !options->is_null() && !options->is_object()) return Reason("must be an object");
  return build(kind, Options(options, ""), resources, 1);
}

// Starts at depth 1 whatever menu the items are meant for, since that menu is not known here.
std::expected<std::vector<std::shared_ptr<MenuEntry>>, std::string> menu_items_of(const json::Value& value,
                                                                                  const ResourceTable& resources) {
  return items_of(value, "items", resources, 1);
}

// The kind must match what the entry really is, so a page cannot pass a Check off as a Submenu.
std::expected<std::shared_ptr<MenuEntry>, std::string> held_menu_entry(std::uint64_t rid, std::string_view kind,
                                                                       const ResourceTable& resources) {
  const auto wanted = menu_kind_named(kind);
  if (!wanted) return Reason("there is no kind of menu resource named " + std::string(kind));
  auto entry = resources.get<MenuEntry>(static_cast<std::uint32_t>(rid));
  // The lookup above used the number cut to 32 bits, so this range test must stay: 4294967297
  // would otherwise find resource 1. The null test must come before the kind is read.
  if (rid > std::numeric_limits<std::uint32_t>::max() || !entry || entry->kind != *wanted)
    return Reason("there is no " + std::string(kind) + " resource " + std::to_string(rid));
  return entry;
}

std::expected<std::shared_ptr<MenuEntry>, std::string> held_menu_entry(const json::Value& reference,
                                                                       const ResourceTable& resources) {
  // One reason covers each way the reference can be malformed; a well-formed one that finds
  // nothing gets the more exact reason of the other overload.
  const auto bad = [] { return Reason("a held item is named [rid, kind]"); };
  if (!reference.is_array() || reference.as_array().size() != 2 || !reference.as_array()[1].is_string()) return bad();
  auto rid = resource_number(reference.as_array()[0], "the rid");
  if (!rid) return bad();
  return held_menu_entry(*rid, reference.as_array()[1].as_string(), resources);
}

std::uint32_t menu_entry_rid(ResourceTable& resources, const std::shared_ptr<MenuEntry>& entry) {
  // Comparing the pointer covers both a closed number and one that now belongs to another entry.
  // In either case the entry is added again and remembers its new number.
  if (entry->rid == 0 || resources.get<MenuEntry>(entry->rid) != entry) entry->rid = resources.add(entry);
  return entry->rid;
}

// Writing an entry can add it to the table, so even commands that only read a menu need a table
// they can change.
std::string menu_entry_json(ResourceTable& resources, const std::shared_ptr<MenuEntry>& entry) {
  std::string out = "[" + std::to_string(menu_entry_rid(resources, entry)) + ",";
  json::write_json_string(out, entry->id);
  out += ",";
  json::write_json_string(out, menu_kind_name(entry->kind));
  return out + "]";
}

}  // namespace velloquin::framework::web
