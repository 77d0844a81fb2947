/*
 * Hands out column values as integers, strings or bytes and refuses the rest. The base accessors
 * raise, so a kind overrides just the conversions it has, and setting an integer first checks the
 * state of the owning query.
 */
#include "platform/db/Field.h"

#include "platform/db/DatabaseError.h"
#include "platform/db/Query.h"

#include <limits>

TField::TField(TQuery& query, std::string name, std::string fieldName)
    : query_(query), name_(std::move(name)), fieldName_(std::move(fieldName))
{
}

std::int32_t TField::AsInteger() const
{
    RaiseConversion("Integer");
}

void TField::SetAsInteger(std::int32_t)
{
    RaiseConversion("Integer");
}

std::string TField::AsString() const
{
    RaiseConversion("String");
}

TBlobField& TField::AsBlobField()
{
    throw EInvalidCast();
}

void TField::CheckInsertMode() const
{
    if (query_.State() != TDataSetState::Insert)
        throw EDatabaseError("Dataset not in edit or insert mode");
}

void TField::RaiseConversion(const char* to) const
{
    throw EDatabaseError("Field '" + fieldName_ + "' cannot be accessed as " + to);
}

std::int32_t TIntegerField::AsInteger() const
{
    // A null reads as 0; IsNull tells the two apart.
    const std::int64_t value = value_.value_or(0);
    // Checked before the cast: 2147483648 raises here instead of turning negative.
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        throw EDatabaseError("Value " + std::to_string(value) + " of field '" + FieldName() +
                             "' is out of the 32-bit integer range");
    return static_cast<std::int32_t>(value);
}

void TIntegerField::SetAsInteger(std::int32_t value)
{
    CheckInsertMode();
    value_ = value;
}

std::string TIntegerField::AsString() const
{
    return value_ ? std::to_string(*value_) : std::string();
}

const std::vector<std::uint8_t>& TBlobField::Bytes() const
{
    static const std::vector<std::uint8_t> none;
    // Shared bytes win over owned ones. The static empty vector gives a null field something to
    // refer to after the return.
    return shared_ ? *shared_ : value_ ? *value_ : none;
}
