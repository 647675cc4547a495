/*
 * Answers page requests for the asset scheme with a file's contents or a short plain-text refusal.
 * WebKit calls serve for each request, which checks the address, then the scope, then asks
 * web::open_asset; the first step that fails picks the refusal. Both outcomes leave through
 * finish, which sends status, type and body. The scope sits in a heap object that the web context
 * keeps from registration on.
 */
#include "framework/gtk/asset_scheme.hpp"

#include <string>
#include <string_view>

#include <gio/gunixinputstream.h>
#include <webkit2/webkit2.h>

#include "config/url.hpp"
#include "config/web_origins.hpp"
#include "framework/gtk/gobject_ref.hpp"
#include "framework/web/asset_request.hpp"

namespace velloquin::framework::gtk {
namespace {

constexpr std::string_view kAssetHost = "localhost";

struct SchemeData {
  std::optional<web::AssetScope> scope;
};

// Only borrows the body: the response takes its own reference, so the caller still drops the one
// it holds.
void finish(WebKitURISchemeRequest* request, GInputStream* body, gint64 size, int status,
            const char* content_type) {
  GObjectRef<WebKitURISchemeResponse> response =
      GObjectRef<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(body, size));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), content_type);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void refuse(WebKitURISchemeRequest* request, web::AssetRefusal refusal) {
  const std::string_view text = web::asset_refusal_text(refusal);
  // The stream is read after this function has returned, so it gets its own copy of the text,
  // which g_free releases together with the stream.
  GObjectRef<GInputStream> body = GObjectRef<GInputStream>::adopt(g_memory_input_stream_new_from_data(
      g_memdup2(text.data(), text.size()), static_cast<gssize>(text.size()), g_free));
  finish(request, body.get(), static_cast<gint64>(text.size()), web::asset_refusal_status(refusal),
         "text/plain; charset=utf-8");
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto* scheme = static_cast<const SchemeData*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const auto address = config::parse_absolute_url(uri == nullptr ? "" : uri);
  // A port makes the address malformed even when the host is localhost.
  if (!address || address->host != kAssetHost || address->port) {
    refuse(request, web::AssetRefusal::malformed);
    return;
  }
  if (!scheme->scope) {
    refuse(request, web::AssetRefusal::outside_scope);
    return;
  }
  auto asset = web::open_asset(address->path, *scheme->scope);
  if (!asset) {
    refuse(request, asset.error());
    return;
  }
  // The descriptor changes owner here: release() gives it up and TRUE makes the stream close it,
  // so it is closed once.
  GObjectRef<GInputStream> body =
      GObjectRef<GInputStream>::adopt(g_unix_input_stream_new(asset->file.release(), TRUE));
  finish(request, body.get(), static_cast<gint64>(asset->size), 200, asset->mime_type.c_str());
}

void destroy_scheme_data(gpointer data) {
  delete static_cast<SchemeData*>(data);
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, std::optional<web::AssetScope> scope) {
  const std::string scheme(config::kAssetScheme);
  // The context owns the SchemeData and frees it through destroy_scheme_data; serve only reads it.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, new SchemeData{std::move(scope)},
                                         destroy_scheme_data);
  // A secure scheme is never blocked as mixed content, should the interface be served over TLS.
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                        scheme.c_str());
}

}  // namespace velloquin::framework::gtk
