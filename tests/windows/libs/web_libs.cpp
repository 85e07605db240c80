// web-libs REQUEST_FILE QR_TEXT PBM_FILE: reads one HTTP request with
// http-parser and prints its method, URL and JSON body (as nlohmann-json
// reads it, dumped again), then draws QR_TEXT as a QR code with libqrencode
// into a PBM image, four pixels a module, in its quiet zone.
#include <http_parser.h>
#include <nlohmann/json.hpp>
#include <qrencode.h>

#include <cstdio>
#include <string>

namespace {

struct Request {
    std::string url;
    std::string body;
    bool complete = false;
};

int on_url(http_parser* parser, const char* at, size_t length) {
    static_cast<Request*>(parser->data)->url.append(at, length);
    return 0;
}

int on_body(http_parser* parser, const char* at, size_t length) {
    static_cast<Request*>(parser->data)->body.append(at, length);
    return 0;
}

int on_message_complete(http_parser* parser) {
    static_cast<Request*>(parser->data)->complete = true;
    return 0;
}

std::string read_file(const char* path) {
    std::string text;
    if (FILE* file = std::fopen(path, "rb")) {
        char block[4096];
        while (size_t got = std::fread(block, 1, sizeof block, file)) {
            text.append(block, got);
        }
        std::fclose(file);
    }
    return text;
}

bool print_request(const char* path) {
    std::string text = read_file(path);
    Request request;
    http_parser parser;
    http_parser_init(&parser, HTTP_REQUEST);
    parser.data = &request;
    http_parser_settings settings;
    http_parser_settings_init(&settings);
    settings.on_url = on_url;
    settings.on_body = on_body;
    settings.on_message_complete = on_message_complete;
    size_t read = http_parser_execute(&parser, &settings, text.data(), text.size());
    if (read != text.size() || !request.complete) {
        std::fprintf(stderr, "web-libs: %s\n", http_errno_description(HTTP_PARSER_ERRNO(&parser)));
        return false;
    }
    auto body = nlohmann::json::parse(request.body, nullptr, false);
    if (body.is_discarded()) {
        std::fprintf(stderr, "web-libs: the body is no JSON\n");
        return false;
    }
    std::printf("method %s\nurl %s\nbody %s\n",
                http_method_str(static_cast<http_method>(parser.method)), request.url.c_str(),
                body.dump().c_str());
    return true;
}

bool draw_code(const char* text, const char* path) {
    QRcode* code = QRcode_encodeString(text, 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    if (code == nullptr) {
        std::fprintf(stderr, "web-libs: no QR code\n");
        return false;
    }
    const int scale = 4, quiet = 4;
    const int side = (code->width + 2 * quiet) * scale;
    std::string image = "P1\n" + std::to_string(side) + ' ' + std::to_string(side) + '\n';
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            int row = y / scale - quiet, column = x / scale - quiet;
            bool inside = row >= 0 && row < code->width && column >= 0 && column < code->width;
            bool dark = inside && (code->data[row * code->width + column] & 1);
            image += dark ? '1' : '0';
        }
        image += '\n';
    }
    std::printf("qr version %d\n", code->version);
    QRcode_free(code);
    FILE* file = std::fopen(path, "wb");
    bool written = file && std::fwrite(image.data(), 1, image.size(), file) == image.size();
    return file && std::fclose(file) == 0 && written;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: web-libs REQUEST_FILE QR_TEXT PBM_FILE\n");
        return 2;
    }
    return print_request(argv[1]) && draw_code(argv[2], argv[3]) ? 0 : 1;
}
