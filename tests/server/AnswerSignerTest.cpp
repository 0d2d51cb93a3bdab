#include "AnswerSigner.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ServerTestSupport.h"

namespace nightjar::server {
namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

/// A new EC key of `curve` as PEM, encrypted with "pw" when asked.
std::string pemKey(const char* curve, bool encrypted) {
    EVP_PKEY* key = EVP_EC_gen(curve);
    BIO* bio = BIO_new(BIO_s_mem());
    unsigned char pw[] = "pw";
    PEM_write_bio_PrivateKey(bio, key, encrypted ? EVP_aes_128_cbc() : nullptr,
                             encrypted ? pw : nullptr, encrypted ? 2 : 0, nullptr, nullptr);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    std::string text(data, static_cast<std::size_t>(length));
    BIO_free(bio);
    EVP_PKEY_free(key);
    return text;
}

TEST(AnswerSignerTest, KeygenWritesAPairThatLoadsAndNeverOverwrites) {
    test::TempDir dir;
    const std::string path = dir.file("signing.pem");
    std::string error;
    const std::unique_ptr<AnswerSigner> made = AnswerSigner::generate(path, error);
    ASSERT_TRUE(made) << error;

    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const std::string publicLine = readFile(path + ".pub");
    EXPECT_EQ(publicLine, made->publicKey() + "\n");

    // The loaded private key signs for the public key written beside it.
    const std::unique_ptr<AnswerSigner> loaded = AnswerSigner::load(path, error);
    ASSERT_TRUE(loaded) << error;
    EXPECT_EQ(loaded->publicKey(), made->publicKey());
    const std::optional<std::string> signature = loaded->sign("/asp/date.asp", "body");
    ASSERT_TRUE(signature);
    EXPECT_TRUE(test::verifiesWith(publicLine.substr(0, publicLine.size() - 1), "/asp/date.asp",
                                   "body", *signature));

    // An existing key, or an existing public key file, is never replaced.
    const std::string privatePem = readFile(path);
    EXPECT_FALSE(AnswerSigner::generate(path, error));
    EXPECT_NE(error.find(path + " exists"), std::string::npos) << error;
    EXPECT_EQ(readFile(path), privatePem);
    EXPECT_EQ(readFile(path + ".pub"), publicLine);
    const std::string other = dir.file("other.pem");
    writeFile(other + ".pub", "kept\n");
    EXPECT_FALSE(AnswerSigner::generate(other, error));
    EXPECT_FALSE(std::filesystem::exists(other));
    EXPECT_EQ(readFile(other + ".pub"), "kept\n");
}

TEST(AnswerSignerTest, LoadTakesOnlyAnUnencryptedP256Key) {
    test::TempDir dir;
    // The form `openssl ecparam -name prime256v1 -genkey` writes: parameters, then the key.
    const std::string path = dir.file("key.pem");
    writeFile(path,
              "-----BEGIN EC PARAMETERS-----\nBggqhkjOPQMBBw==\n-----END EC PARAMETERS-----\n"
              "-----BEGIN EC PRIVATE KEY-----\n"
              "MHcCAQEEID9TeWwLd8ulUPZy1zsuAjzXMLMW/JMiF7vqAY9r0h8VoAoGCCqGSM49\n"
              "AwEHoUQDQgAEXECwlpU+c9LWbdTzdPTUQtp3CYyJR2xdxgtwTHMBkFVVzWoBI8QZ\n"
              "v8atX7WiJjzng0bP0mT6RxZ3EODbaOWgbQ==\n"
              "-----END EC PRIVATE KEY-----\n");
    std::string error;
    EXPECT_TRUE(AnswerSigner::load(path, error)) << error;

    const std::pair<const char*, std::string> refused[] = {
        {"missing", ""},
        {"text", "not a key\n"},
        {"p384", pemKey("secp384r1", false)},
        {"secp256k1", pemKey("secp256k1", false)},
        {"encrypted", pemKey("prime256v1", true)},
    };
    for (const auto& [name, content] : refused) {
        const std::string file = dir.file(name);
        if (!content.empty()) {
            writeFile(file, content);
        }
        error.clear();
        EXPECT_FALSE(AnswerSigner::load(file, error)) << name;
        EXPECT_NE(error.find(file), std::string::npos) << name << ": " << error;
    }
}

}  // namespace
}  // namespace nightjar::server
