#include "provider_module.h"

#include "value_convert.h"

#include <array>

namespace qlkb::server {

namespace {

constexpr std::array kProviders{
    ProviderDefinition{"CustomerProvider", "select * from customers"},
    ProviderDefinition{"CustParamProvider", "select * from customers where CustNo = :CustNo"},
    ProviderDefinition{"OrderProvider", "select * from Orders"},
    ProviderDefinition{"AstaProvider1", "select * from autoincTest"},
    ProviderDefinition{"CustInsertProvider", "select * from customers"},
};

} // namespace

const ProviderDefinition *findProvider(QStringView name)
{
    for (const ProviderDefinition &p : kProviders)
        if (name.compare(QLatin1StringView(p.name), Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

void setParamsByPosition(db::Statement &statement, const wire::ParamList &params)
{
    const int count = statement.parameterCount();
    if (params.size() > count)
        throw db::DbError(db::ErrorKind::Usage, "More parameter values (" + std::to_string(params.size()) +
                                                    ") than the provider's dataset has parameters (" +
                                                    std::to_string(count) + ")");
    for (int i = 0; i < params.size(); ++i)
        statement.bind(i, toDb(params[i].value));
}

wire::ParamList describeParams(const db::Statement &statement)
{
    wire::ParamList list;
    for (int i = 0; i < statement.parameterCount(); ++i) {
        QString name = qstr(statement.parameterName(i));
        if (!name.isEmpty() && QStringLiteral(":@$?").contains(name[0]))
            name.remove(0, 1);
        list.append({name, wire::ParamDirection::Input, wire::FieldType::Unknown, wire::Value::null()});
    }
    return list;
}

} // namespace qlkb::server
