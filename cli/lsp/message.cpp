#include "lsp/message.h"

#include <simdjson.h>

#include <string_view>

#include "lsp/transport.h"

namespace orvalt::cli::lsp {
namespace {

using nlohmann::json;
namespace od = simdjson::ondemand;

static_assert(Transport::kPadding >= simdjson::SIMDJSON_PADDING);

// Builds `out` from `in`, an on-demand document or value; false at the
// first fault of the text. The values come out as nlohmann's own parser
// gives them: an integer from 0 on is unsigned, one too long for 64 bits a
// double, and of a key given twice the last one counts.
template <typename Source>
bool convert(Source &in, json &out) {
    od::json_type type;
    if (in.type().get(type)) return false;
    switch (type) {
        case od::json_type::object: {
            od::object object;
            if (in.get_object().get(object)) return false;
            out = json::object();
            for (auto field : object) {
                std::string_view key;
                if (field.unescaped_key().get(key)) return false;
                od::value value;
                if (field.value().get(value)) return false;
                if (!convert(value, out[std::string(key)])) return false;
            }
            return true;
        }
        case od::json_type::array: {
            od::array array;
            if (in.get_array().get(array)) return false;
            out = json::array();
            for (auto element : array) {
                od::value value;
                if (element.get(value)) return false;
                out.emplace_back();
                if (!convert(value, out.back())) return false;
            }
            return true;
        }
        case od::json_type::string: {
            std::string_view text;
            if (in.get_string().get(text)) return false;
            out = std::string(text);
            return true;
        }
        case od::json_type::number: {
            od::number_type kind{};
            if (in.get_number_type().get(kind)) return false;
            std::int64_t i = 0;
            std::uint64_t u = 0;
            double d = 0;
            if (kind == od::number_type::signed_integer && !in.get_int64().get(i)) {
                out = i >= 0 ? json(static_cast<std::uint64_t>(i)) : json(i);
            } else if (kind == od::number_type::unsigned_integer && !in.get_uint64().get(u)) {
                out = u;
            } else if (!in.get_double().get(d)) {
                out = d;  // an integer past 64 bits among them
            } else {
                return false;
            }
            return true;
        }
        case od::json_type::boolean: {
            bool b = false;
            if (in.get_bool().get(b)) return false;
            out = b;
            return true;
        }
        case od::json_type::null: {
            bool null = false;
            if (in.is_null().get(null) || !null) return false;
            out = nullptr;
            return true;
        }
    }
    return false;
}

}  // namespace

struct MessageReader::Parser {
    od::parser parser;
};

MessageReader::MessageReader() : parser_(std::make_unique<Parser>()) {}
MessageReader::~MessageReader() = default;

std::optional<json> MessageReader::read(const std::string &body) {
    od::document document;
    if (parser_->parser.iterate(simdjson::padded_string_view(body)).get(document))
        return std::nullopt;
    json out;
    if (!convert(document, out)) return std::nullopt;
    // Nothing may follow the value: the location past the end is out of bounds.
    if (document.current_location().error() != simdjson::OUT_OF_BOUNDS) return std::nullopt;
    return out;
}

}  // namespace orvalt::cli::lsp
