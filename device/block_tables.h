#pragma once
// The field tables of both blocks as compile-time data, so that the records'
// member bindings can be checked against them by the compiler. Other folders
// use ParamRows() and MeasRows() from block_fields.h.

#include <array>

#include "device/block_fields.h"

namespace zorit::tables {

inline constexpr std::string_view kOneDecimal = "00.0";
inline constexpr std::string_view kTwoDecimals = "00.00";

// Row order is register order without the command registers 16 to 18.
inline constexpr std::array<FieldSpec, 15> kParamRows = {{
    {0, FieldKind::Int16, "ChannelType", "Тип канала", {}},
    {1, FieldKind::Int16, "MeasPeriod", "Период изм., сек", {}},
    {2, FieldKind::Float32, "UpperThreshold2", "Верхний порог 2", kOneDecimal},
    {4, FieldKind::Float32, "UpperThreshold1", "Верхний порог 1", kOneDecimal},
    {6, FieldKind::Float32, "LowerThreshold1", "Ниж. порог 1", kOneDecimal},
    {8, FieldKind::Float32, "LowerThreshold2", "Ниж. порог 2", kOneDecimal},
    {10, FieldKind::Int16, "ThermoCompType", "Тип термокомп.", {}},
    {11, FieldKind::Int16, "HeatingTime", "Время нагрева, мс", {}},
    {12, FieldKind::Float32, "CalConc", "Кал. конц.", kOneDecimal},
    {14, FieldKind::Float32, "CalConc2", "Кал. конц. 2", kOneDecimal},
    {19, FieldKind::Text4, "Name", "Название", {}},
    {21, FieldKind::Float32, "Rounding", "Округление", kTwoDecimals},
    {23, FieldKind::Int16, "AdcCalZero", "АЦП кал. нуля", {}},
    {24, FieldKind::Int16, "AdcCalValue", "АЦП кал. знач.", {}},
    {25, FieldKind::Int16, "AdcCalValue2", "АЦП кал. знач.2", {}},
}};

// The voltage row stands above the counts row although the device keeps the
// counts first.
inline constexpr std::array<FieldSpec, 10> kMeasRows = {{
    {0, FieldKind::Float32, "Concentration", "Концентрация", kTwoDecimals},
    {3, FieldKind::Int16, "AdcMillivolts", "Напр. АЦП (мВ)", {}},
    {2, FieldKind::Int16, "AdcCounts", "Отсчеты АЦП", {}},
    {4, FieldKind::Float32, "Temperature", "Температура", kOneDecimal},
    {6, FieldKind::Int16, "BatteryMillivolts", "Напр. АКБ, мВ", {}},
    {7, FieldKind::Float32, "SupplyCurrent", "Ток потр., мА", kOneDecimal},
    {9, FieldKind::Int16, "BatteryDischargeTime", "Время разр. АКБ, мин", {}},
    {10, FieldKind::Int16, "BatteryChargeTime", "Время зар. АКБ, мин", {}},
    {11, FieldKind::Int16, "BatteryCapacity", "Емкость, %", {}},
    {12, FieldKind::Float32, "OffStateCurrent", "Ток в выкл. сост, мА", kOneDecimal},
}};

}  // namespace zorit::tables
