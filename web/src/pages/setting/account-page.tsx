// The settings route "account".
import { useSearchParams } from 'react-router';

export default function SettingAccountPage() {
  const [query] = useSearchParams();
  return <section data-page="setting-account" data-focus={query.get('focus') ?? ''} />;
}
