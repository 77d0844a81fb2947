#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TQuery;
class TBlobField;

enum class TFieldType { Integer, String, Blob };

// A persistent field as a query's stored description declares it: its component name, the column it
// is bound to (by name) and its kind.
struct TFieldDef {
    std::string Name;
    std::string FieldName;
    TFieldType DataType;
};

// One column of a query's current row.
class TField {
public:
    virtual ~TField() = default;
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    const std::string& Name() const { return name_; }
    const std::string& FieldName() const { return fieldName_; }
    virtual TFieldType DataType() const = 0;
    virtual bool IsNull() const = 0;

    // Each kind raises for the conversions it does not have.
    virtual std::int32_t AsInteger() const;
    virtual void SetAsInteger(std::int32_t value);
    virtual std::string AsString() const;
    // This field as a blob field; raises EInvalidCast for any other kind.
    virtual TBlobField& AsBlobField();

    // Clears the value when the query begins a new row or moves to another one.
    virtual void Clear() = 0;

protected:
    TField(TQuery& query, std::string name, std::string fieldName);
    // Values may be set only on a row being inserted.
    void CheckInsertMode() const;
    friend class TBlobStream;
    [[noreturn]] void RaiseConversion(const char* to) const;

private:
    TQuery& query_;
    std::string name_;
    std::string fieldName_;
};

// An integer column. It holds any integer value a column delivers; AsInteger refuses one that does
// not fit 32 bits rather than wrap it.
class TIntegerField final : public TField {
public:
    TIntegerField(TQuery& query, std::string name, std::string fieldName)
        : TField(query, std::move(name), std::move(fieldName))
    {
    }

    TFieldType DataType() const override { return TFieldType::Integer; }
    bool IsNull() const override { return !value_; }
    std::int32_t AsInteger() const override;
    void SetAsInteger(std::int32_t value) override;
    std::string AsString() const override;
    void Clear() override { value_.reset(); }

    void Load(std::int64_t value) { value_ = value; }

private:
    std::optional<std::int64_t> value_;
};

class TStringField final : public TField {
public:
    TStringField(TQuery& query, std::string name, std::string fieldName)
        : TField(query, std::move(name), std::move(fieldName))
    {
    }

    TFieldType DataType() const override { return TFieldType::String; }
    bool IsNull() const override { return !value_; }
    std::string AsString() const override { return value_.value_or(std::string()); }
    void Clear() override { value_.reset(); }

    void Load(std::string value) { value_ = std::move(value); }

private:
    std::optional<std::string> value_;
};

// A column of raw bytes, without character-set conversion. It is written through a TBlobStream.
class TBlobField final : public TField {
public:
    TBlobField(TQuery& query, std::string name, std::string fieldName)
        : TField(query, std::move(name), std::move(fieldName))
    {
    }

    TFieldType DataType() const override { return TFieldType::Blob; }
    bool IsNull() const override { return !value_ && !shared_; }
    // The bytes of the value; none when it is null.
    const std::vector<std::uint8_t>& Bytes() const;
    TBlobField& AsBlobField() override { return *this; }
    void Clear() override
    {
        value_.reset();
        shared_.reset();
    }

    void Load(std::vector<std::uint8_t> bytes)
    {
        value_ = std::move(bytes);
        shared_.reset();
    }

private:
    friend class TBlobStream;
    // The value is bytes of the field's own, or bytes shared with whoever set them.
    std::optional<std::vector<std::uint8_t>> value_;
    std::shared_ptr<const std::vector<std::uint8_t>> shared_;
};
