#pragma once

#include <QString>

namespace vl {

// True when every character is an ASCII letter, a digit, one of the marks of RFC 5322 atom text
// (! # $ % & ' * + - / = ? ^ _ ` { | } ~), "." or "@". Otherwise false, with the first other
// character in invalidChar; invalidChar is emptied at the start of every test.
bool ValidEmailChars(const QString& text, QString& invalidChar);

// True when the text is not empty and begins with a blank or a digit 0-9.
bool FirstCharBlankOrDigit(const QString& text);

// What the wizard's entries refuse; the box text of each refusal, or empty when the entry passes.
// The nym name: shorter than 3 characters, a character outside ValidEmailChars, a blank or digit
// first, and, since it becomes the local part of an address, an "@" or a dot at either end or
// doubled.
QString nymNameRefusal(const QString& name, QString& invalidChar);
// The hSub string: empty, longer than 64 characters, or with a blank at either end (the hSub test
// trims the secret subject, the nym server would not).
QString hSubRefusal(const QString& hSub);
// The passphrase: fewer than 7 characters, a blank (or another control character) at either end,
// which gpg's key generation would drop, or a line break, which would end its parameter line.
QString passphraseRefusal(const QString& passphrase);

// The new key's e-mail address: the name with A-Z lowered, "@", the nym server's domain.
QString nymEmailAddress(const QString& name, const QString& nymServerDomain);

} // namespace vl
