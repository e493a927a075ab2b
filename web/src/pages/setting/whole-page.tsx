// The settings route "whole".
import { useSearchParams } from 'react-router';

export default function SettingWholePage() {
  const [query] = useSearchParams();
  return <section data-page="setting-whole" data-focus={query.get('focus') ?? ''} />;
}
